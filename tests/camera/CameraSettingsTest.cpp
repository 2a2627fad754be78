// Advanced settings of a camera whose receiver's watchdog runs on the
// emulated air: what the host reads, writes that wait for the commit, and
// a commit that reaches the transmitter, from the camera object alone and
// through the discovery manager as a host drives it.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "plugin/DiscoveryManager.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxSyncManager.h"
#include "sdk/ResultCodes.h"
#include "tests/support/RcQueueDrain.h"
#include "tests/support/ReceiverFixture.h"
#include "tests/support/RecordingRcEngine.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using Received = test::RecordingRcEngine::Received;

constexpr uint16_t kTxID = 466;

// One transmitter on channel 3 heard by receiver 0, answering from the
// emulator's full return channel and keeping what it receives. Its display
// starts from known values.
class CameraSettings : public test::ReceiverFixture {
protected:
    void SetUp() override
    {
        ReceiverFixture::SetUp();
        recorder = std::make_shared<test::RecordingRcEngine>(kTxID);
        recorder->transmitter().edit([](TxRC& record) {
            rc::OsdSettings& osd = record.system.osd;
            osd.dateEnable = 1;
            osd.datePosition = 3;
            osd.dateFormat = 2;
            osd.timeEnable = 0;
            osd.timeFormat = 1;
            osd.logoEnable = 1;
            osd.logoPosition = 5;
            osd.logoOption = 1;
            osd.detailInfoEnable = 0;
            osd.detailInfoOption = 0;
            osd.textEnable = 1;
            osd.textPosition = 1;
            osd.text = RCString("Gate 4");
        });
        beacon(kTxID, 3, { { 0, 80 } })->setEngine(recorder);
    }
    void TearDown() override
    {
        drain.reset();
        ReceiverFixture::TearDown();
        // The discovery manager's receivers are gone without giving back
        // their scan lock.
        rxSyncManager.unlock(kTxID);
    }

    static std::string read(const qvcip::BaseCameraManager3& camera, const char* id)
    {
        char buffer[256];
        int size = sizeof buffer;
        const int result = camera.getParamValue(id, buffer, &size);
        return result == qvcip::NoError ? std::string(buffer) : "[" + std::to_string(result) + "]";
    }

    // From whichever receiver the camera is bound to.
    void startDrain(const CameraManager& camera)
    {
        drain = std::make_unique<test::RcQueueDrain>([&camera] { return camera.rxDevice(); });
    }

    std::vector<uint16_t> codesSince(std::size_t first) const
    {
        const std::vector<uint16_t> all = recorder->codes();
        return { all.begin() + static_cast<std::ptrdiff_t>(first), all.end() };
    }

    std::shared_ptr<test::RecordingRcEngine> recorder;
    std::unique_ptr<test::RcQueueDrain> drain;
};

TEST_F(CameraSettings, ReadsTheReceiverAndTheConfiguredTransmitter)
{
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    ASSERT_TRUE(eventually([&] { return rx->signalPresent(); }));
    const CameraManager& camera = bind(rx);

    const struct {
        const char* id;
        const char* text;
    } rows[] = {
        { "channel", "3 (213/6 MHz)" },
        { "present", "true" },
        { "strength", "80" },
        { "quality", "100" },
        { "rxID", "0" },
        { "rxCompany", "ITE" },
        { "rxModel", "IT930x emulated receiver" },
        { "rxDriverVer", "1.4.0-sim" },
        { "rxAPIVer", "1.4.0.0-sim" },
        { "rxFWVer", "8.12.1.0-6.3.0.0" },
        { "txID", "466" },
        { "txHwID", "HW-1" },
        { "txCompany", "Emulated Devices" },
        { "txModel", "HD Camera Transmitter" },
        { "txSerial", "SN466" },
        { "txFWVer", "1.0.0" },
        // As the transmitter answered the display query.
        { "osdDatePos", "4 Right-Top" },
        { "osdDateFmt", "2 Y/M/D" },
        { "osdTimePos", "0 None" },
        { "osdTimeFmt", "1 24H" },
        { "osdLogoPos", "6 Right-Down" },
        { "osdLogoFmt", "1" },
        { "osdInfoPos", "0 None" },
        { "osdInfoFmt", "0" },
        { "osdTextPos", "2 Left-Center" },
        { "osdText", "Gate 4" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(read(camera, row.id), row.text) << row.id;
}

TEST_F(CameraSettings, WritesWaitForTheCommitWhichSendsTheDisplayThenTheChannel)
{
    const auto rx = watched(0);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID) && configured(rx); }));
    CameraManager& camera = bind(rx);
    startDrain(camera);
    const std::size_t before = recorder->received().size();

    EXPECT_EQ(camera.setParamValue("osdTimePos", "4 Right-Top"), qvcip::NoError);
    EXPECT_EQ(camera.setParamValue("osdText", "North door"), qvcip::NoError);
    // The channel it is on: committed without a command.
    EXPECT_EQ(camera.setParamValue("channel", "3 (213/6 MHz)"), qvcip::NoError);
    EXPECT_EQ(read(camera, "osdTimePos"), "4 Right-Top");
    // Not a commit: nothing goes out.
    EXPECT_EQ(camera.setParamValue("", "0"), qvcip::NoError);
    EXPECT_EQ(camera.setParamValue("", "}}"), qvcip::NoError);
    pass(2s);
    EXPECT_EQ(codesSince(before), std::vector<uint16_t> {});
    EXPECT_EQ(recorder->transmitter().record().system.osd.timeEnable, 0);

    EXPECT_EQ(camera.setParamValue("", "}"), qvcip::NoError);
    EXPECT_EQ(codesSince(before), (std::vector<uint16_t> { 0x0185, 0x04C0, 0x04C0 }));
    ASSERT_TRUE(eventually([&] { return rx->transmitter()->wanted() == 0; }));
    const TxRC record = recorder->transmitter().record();
    EXPECT_EQ(record.system.osd.timeEnable, 1);
    EXPECT_EQ(record.system.osd.timePosition, 3);
    EXPECT_EQ(record.system.osd.text.view(), "North door");

    // A commit with nothing pending sends nothing; a new channel goes out
    // after the display.
    EXPECT_EQ(camera.setParamValue("", "}"), qvcip::NoError);
    EXPECT_EQ(codesSince(before).size(), 3u);
    EXPECT_EQ(camera.setParamValue("channel", "16"), qvcip::InvalidParams);
    EXPECT_EQ(camera.setParamValue("channel", "abc"), qvcip::NoError);
    EXPECT_EQ(camera.setParamValue("osdDatePos", "0"), qvcip::NoError);
    EXPECT_EQ(camera.setParamValue("", "}"), qvcip::NoError);
    EXPECT_EQ(codesSince(before), (std::vector<uint16_t> { 0x0185, 0x04C0, 0x04C0, 0x0185, 0x04C0, 0x04C0, 0x0082 }));
    const std::vector<Received> got = recorder->received();
    const auto channelChange = test::RecordingRcEngine::decode(got.back());
    ASSERT_TRUE(channelChange);
    EXPECT_EQ(channelChange->transmission.parameters.frequency, 177000u); // "abc": channel 0
    EXPECT_EQ(recorder->strayPackets(), 0u);
}

// The host's view end to end: the discovery manager lists the camera, the
// host writes a display value and a new channel and commits; the transmitter
// gets the display first, then moves; the receiver finds it again there, and
// the same stored record gives the same camera object, bound again.
TEST_F(CameraSettings, ACommittedChannelMovesTheCameraWhichIsFoundAgain)
{
    // Released as the host releases them, the cameras before the manager,
    // and the drain before either.
    struct Release {
        void operator()(qvpl::PluginInterface* object) const { object->releaseRef(); }
    };
    plug(0);
    const std::unique_ptr<DiscoveryManager, Release> manager(new DiscoveryManager());
    std::vector<qvcip::CameraInfo> cameras(qvcip::kCameraArraySize);
    ASSERT_TRUE(eventually([&] { return manager->findCameras(cameras.data(), nullptr) == 1; }));
    const qvcip::CameraInfo stored = cameras[0];
    EXPECT_STREQ(stored.auxiliaryData, "0,466,213000");

    const std::unique_ptr<qvcip::BaseCameraManager, Release> base(manager->createCameraManager(stored));
    ASSERT_NE(base, nullptr);
    auto* camera = static_cast<CameraManager*>(base.get());
    const std::shared_ptr<RxDevice> rx = camera->rxDevice();
    ASSERT_TRUE(rx);
    ASSERT_TRUE(eventually([&] { return configured(rx); }));
    test::RcQueueDrain drainer([camera] { return camera->rxDevice(); });
    const std::size_t before = recorder->received().size();

    EXPECT_EQ(camera->setParamValue("osdTimePos", "4 Right-Top"), qvcip::NoError);
    EXPECT_EQ(camera->setParamValue("channel", "5"), qvcip::NoError);
    EXPECT_EQ(camera->setParamValue("", "}"), qvcip::NoError);
    EXPECT_EQ(codesSince(before), (std::vector<uint16_t> { 0x0185, 0x04C0, 0x04C0, 0x0082 }));
    EXPECT_EQ(recorder->strayPackets(), 0u);
    const TxRC record = recorder->transmitter().record();
    EXPECT_EQ(record.system.osd.timeEnable, 1);
    EXPECT_EQ(record.system.osd.timePosition, 3);

    // Moved; the watchdog loses it on channel 3 and finds it on channel 5.
    ASSERT_TRUE(eventually([&] {
        return manager->findCameras(cameras.data(), nullptr) == 1
            && std::strcmp(cameras[0].auxiliaryData, "0,466,237000") == 0;
    }));
    EXPECT_EQ(rx->channel(), 5);
    const std::unique_ptr<qvcip::BaseCameraManager, Release> again(manager->createCameraManager(stored));
    EXPECT_EQ(again.get(), base.get());
    EXPECT_EQ(camera->rxDevice(), rx);
    EXPECT_EQ(read(*camera, "channel"), "5 (237/6 MHz)");
    drainer.stop();
}

} // namespace
