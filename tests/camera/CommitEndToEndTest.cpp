// A host that streams a camera and commits a channel change, end to end over
// the emulated air: the transmitter moves, the stream answers -24, and the
// host asks for the camera and a reader again, as it does after the plug-in
// reloads a receiver, until video comes again from the new channel.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "plugin/DiscoveryManager.h"
#include "sdk/ResultCodes.h"
#include "tests/camera/StreamFixture.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

class CommitEndToEnd : public test::StreamFixture {
protected:
    void TearDown() override
    {
        StreamFixture::TearDown();
        rxSyncManager.unlock(kTxID);
    }
};

TEST_F(CommitEndToEnd, VideoComesBackFromTheNewChannelThroughTheSameCamera)
{
    // About 10 Mbit/s: the receiver's 153,408-byte reads fill in about 0.1 s,
    // so a reply reaches the plug-in as it would from a camera in the field.
    tx = transmitter(kTxID, 3, { { 0, 90 } }, false);
    tx->setVideo({ { 0x111, synthetic(30, 3000, 36000) }, { 0x131, synthetic(30, 3000, 6000) } });
    tx->setRcPeriod(250ms);
    plug(0);
    const test::HostRef<DiscoveryManager> manager(new DiscoveryManager());
    std::vector<qvcip::CameraInfo> listed(qvcip::kCameraArraySize);
    ASSERT_TRUE(eventually([&] { return manager->findCameras(listed.data(), nullptr) == 1; }));
    const qvcip::CameraInfo stored = listed[0];
    const test::HostRef<qvcip::BaseCameraManager> base(manager->createCameraManager(stored));
    ASSERT_NE(base, nullptr);
    auto* cam = static_cast<CameraManager*>(base.get());
    ASSERT_TRUE(eventually([&] { return configured(cam->rxDevice()); }));

    // The host's stream thread: frames while it has a reader; after a run of
    // -24 it lets the reader go and asks for the camera and a reader again.
    std::atomic<bool> stop { false };
    std::mutex mutex; // guards the two fields below
    std::vector<std::chrono::steady_clock::time_point> frameTimes;
    std::vector<int> frameChannels;
    std::thread host([&] {
        test::HostRef<qvcip::StreamReader> streamReader;
        int misses = 0;
        while (!stop.load()) {
            if (!streamReader) {
                test::HostRef<qvcip::BaseCameraManager> again(manager->createCameraManager(stored));
                qvcip::CameraMediaEncoder* raw = nullptr;
                if (again && again->getEncoder(0, &raw) == qvcip::NoError) {
                    const test::HostRef<qvcip::CameraMediaEncoder> encoder(raw);
                    streamReader.reset(static_cast<qvcip::CameraMediaEncoder2*>(encoder.get())->getLiveStreamReader());
                }
                if (!streamReader) {
                    Clock::get().sleepFor(500ms);
                    continue;
                }
            }
            qvcip::MediaDataPacket* packet = nullptr;
            if (streamReader->getNextData(&packet) == qvcip::NoError) {
                misses = 0;
                const std::shared_ptr<RxDevice> bound = cam->rxDevice();
                std::lock_guard lock(mutex);
                frameTimes.push_back(Clock::get().steadyNow());
                frameChannels.push_back(bound ? bound->channel() : -1);
                packet->releaseRef();
            } else if (++misses >= 3) {
                streamReader.reset();
                misses = 0;
            }
        }
    });
    const auto framesOn = [&](int channel, std::chrono::steady_clock::time_point after) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < frameTimes.size(); ++i) {
            if (frameChannels[i] == channel && frameTimes[i] > after)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(eventually([&] { return framesOn(3, {}); }));

    EXPECT_EQ(cam->setParamValue("osdText", "Gate 4"), qvcip::NoError);
    EXPECT_EQ(cam->setParamValue("channel", "6 (249/6 MHz)"), qvcip::NoError);
    const auto committed = Clock::get().steadyNow();
    EXPECT_EQ(cam->setParamValue("", "}"), qvcip::NoError);
    const auto commitReturned = Clock::get().steadyNow();
    EXPECT_TRUE(eventually([&] { return framesOn(6, committed); }));
    stop.store(true);
    host.join();

    std::chrono::steady_clock::time_point first {};
    for (std::size_t i = 0; i < frameTimes.size(); ++i) {
        if (frameChannels[i] == 6 && frameTimes[i] > committed) {
            first = frameTimes[i];
            break;
        }
    }
    const auto seconds = std::chrono::duration<double>(first - committed).count();
    const auto inCommit = std::chrono::duration<double>(commitReturned - committed).count();
    std::fprintf(stderr,
        "commit to the first frame from the new channel: %.1f s of the plug-in's time (%.1f s in the commit)\n",
        seconds, inCommit);
    RecordProperty("commit_to_first_new_frame_ms", static_cast<int>(seconds * 1000));
    EXPECT_EQ(tx->channel(), 6);
    EXPECT_EQ(cam->rxDevice()->channel(), 6);
    EXPECT_EQ(cam->rxDevice()->camera(), cam);
}

} // namespace
