// A host's view of discovery over the built-in emulated world (receivers 0
// and 1, transmitters 466 and 467 on channels 0 and 1), with the receivers'
// own threads on the fast clock: cameras appear, are created from their
// records, are found again through their hints after a restart, and the
// whole plug-in stops cleanly while receivers search and stream.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "receiver/RxHintManager.h"
#include "sim/Scenario.h"
#include "tests/plugin/DiscoveryFixture.h"

namespace {

using namespace ite;

class DiscoveryEndToEnd : public test::DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        emulator().apply(sim::Scenario::builtIn());
    }
    void TearDown() override
    {
        DiscoveryFixture::TearDown();
        // The built-in transmitters, whoever holds them.
        rxSyncManager.unlock(466);
        rxSyncManager.unlock(467);
    }

    // Asks for the camera of a record until the plug-in has it.
    CameraManager* cameraFor(const qvcip::CameraInfo& info)
    {
        CameraManager* camera = nullptr;
        eventually([&] {
            camera = static_cast<CameraManager*>(manager().createCameraManager(info));
            return camera != nullptr;
        });
        return camera;
    }

    // Channel tests a receiver ran: every tuning but the one that starts
    // streaming from what it found.
    static std::size_t channelTests(uint16_t rxID) { return tunings(*emulator().receiver(rxID)).size() - 1; }
    static void forgetCalls()
    {
        for (const uint16_t id : emulator().receiverIds())
            emulator().receiver(id)->edit([](sim::ReceiverState& state) { state.events.clear(); });
    }

    // Records of both cameras, ordered by receiver.
    std::vector<qvcip::CameraInfo> bothCameras()
    {
        std::vector<qvcip::CameraInfo> listed = pollFor(2);
        EXPECT_EQ(listed.size(), 2u);
        return listed;
    }
};

TEST_F(DiscoveryEndToEnd, EveryTransmitterOnTheAirBecomesACameraBoundToTheReceiverThatStreamsIt)
{
    const std::vector<qvcip::CameraInfo> listed = bothCameras();
    ASSERT_EQ(listed.size(), 2u);
    std::vector<std::string> ids;
    for (const qvcip::CameraInfo& info : listed) {
        ids.push_back(info.uid);
        CameraManager* camera = cameraFor(info);
        ASSERT_NE(camera, nullptr);
        const std::shared_ptr<RxDevice> rx = camera->rxDevice();
        ASSERT_NE(rx, nullptr);
        EXPECT_TRUE(streamingFrom(rx, static_cast<uint16_t>(camera->txID())));
        EXPECT_EQ(RxDevice::id2str(camera->txID()), info.uid);
        const std::string location = RxDevice::id2str(rx->rxID()) + "," + info.uid + ",";
        EXPECT_EQ(std::string(info.auxiliaryData).rfind(location, 0), 0u) << info.auxiliaryData;
        camera->releaseRef();
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string> { "466", "467" }));
}

TEST_F(DiscoveryEndToEnd, AfterARestartTheStoredRecordsFindTheirCamerasWithOneChannelTestPerReceiver)
{
    const std::vector<qvcip::CameraInfo> stored = bothCameras();
    ASSERT_EQ(stored.size(), 2u);
    const std::size_t firstRunTests = channelTests(0) + channelTests(1);

    // A fresh process: no manager, nothing locked, no hints (none were
    // needed in the first run).
    release();
    rxSyncManager.unlock(466);
    rxSyncManager.unlock(467);
    forgetCalls();

    // The host hands its stored records back before it polls.
    for (const qvcip::CameraInfo& info : stored)
        EXPECT_EQ(manager().createCameraManager(info), nullptr);
    for (const qvcip::CameraInfo& info : stored) {
        CameraManager* camera = cameraFor(info);
        ASSERT_NE(camera, nullptr);
        EXPECT_STREQ(camera->cameraInfo().auxiliaryData, info.auxiliaryData);
        camera->releaseRef();
    }
    EXPECT_EQ(channelTests(0), 1u);
    EXPECT_EQ(channelTests(1), 1u);
    for (const int rxID : { 0, 1 }) {
        const auto hints = rxHintManager.getHintsByRx(rxID);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_TRUE(hints[0].used);
    }
    EXPECT_LE(channelTests(0) + channelTests(1), firstRunTests);
}

TEST_F(DiscoveryEndToEnd, ReleasingThePlugInWhileReceiversSearchAndStreamReturnsCleanly)
{
    // A third receiver that hears nothing keeps searching.
    plug(2);
    ASSERT_EQ(bothCameras().size(), 2u);
    for (const qvcip::CameraInfo& info : poll()) {
        CameraManager* camera = cameraFor(info);
        ASSERT_NE(camera, nullptr);
        camera->releaseRef();
    }
    const std::shared_ptr<RxDevice> searching = registered(2);
    ASSERT_TRUE(eventually([&] { return searching->watchDogRunning(); }));

    const auto start = Clock::get().steadyNow();
    release();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::get().steadyNow() - start);
    std::fprintf(stderr, "teardown took %lld ms of the plug-in's time\n", static_cast<long long>(took.count()));
    RecordProperty("teardown_ms", static_cast<int>(took.count()));
    EXPECT_FALSE(searching->watchDogRunning());
}

} // namespace
