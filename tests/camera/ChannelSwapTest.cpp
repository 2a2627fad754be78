// Two transmitters swap channels at the same moment while two receivers
// stream them, each sending its RC packets once a second as transmitters do:
// the break in the video holds the newcomer's frames until its first RC
// packet shows whose they are, so at most a frame goes out under the wrong
// camera's id.

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "sdk/ResultCodes.h"
#include "sim/Track.h"
#include "tests/camera/StreamFixture.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

constexpr uint16_t kFirst = 466, kSecond = 467;

// The bytes of every frame a transmitter sends.
using Frames = std::set<std::vector<uint8_t>>;

class ChannelSwap : public test::ReceiverFixture {
protected:
    // Twice real time, as the other streaming tests: the receivers' threads
    // keep up with the stream.
    ChannelSwap()
        : ReceiverFixture(2)
    {
    }

    // A transmitter on channel sending the fixture's two videos, heard by
    // both receivers alike; its RC packets at the emulator's rate.
    std::shared_ptr<sim::Transmitter> sending(uint16_t id, int channel, const std::string& fixture, Frames& frames)
    {
        auto tx = transmitter(id, channel, { { 0, 90 }, { 1, 90 } }, false);
        std::vector<sim::TsMuxer::Elementary> video;
        for (const uint16_t pid : { 0x111, 0x131 }) {
            const auto track = sim::Track::load(fixture, pid);
            for (const auto& unit : track->units())
                frames.insert(unit.data);
            video.push_back({ pid, track });
        }
        tx->setVideo(video);
        return tx;
    }

    // What a host thread pulls from one encoder of a camera until the camera
    // has lost its receiver and the reader has nothing more; counted as it
    // goes.
    static void pull(
        CameraManager& camera, int encoder, std::vector<std::vector<uint8_t>>& into, std::atomic<int>& count)
    {
        qvcip::CameraMediaEncoder* raw = nullptr;
        if (camera.getEncoder(encoder, &raw) != 0)
            return;
        test::HostRef<qvcip::CameraMediaEncoder> holder(raw);
        test::HostRef<qvcip::StreamReader> reader(
            static_cast<qvcip::CameraMediaEncoder2*>(holder.get())->getLiveStreamReader());
        int failures = 0;
        while (failures < 3) {
            qvcip::MediaDataPacket* packet = nullptr;
            if (reader->getNextData(&packet) != qvcip::NoError) {
                failures += camera.rxDevice() == nullptr;
                continue;
            }
            const auto* data = static_cast<const uint8_t*>(packet->data());
            into.emplace_back(data, data + packet->dataSize());
            ++count;
            packet->releaseRef();
        }
    }

    // A frame of the transmitter, or the start of one: the frame a swap cut
    // short is the camera's own video.
    static bool ownOrCut(const Frames& sent, const std::vector<uint8_t>& frame)
    {
        if (sent.count(frame) != 0)
            return true;
        return std::any_of(sent.begin(), sent.end(), [&](const std::vector<uint8_t>& own) {
            return own.size() > frame.size() && std::equal(frame.begin(), frame.end(), own.begin());
        });
    }

    static std::shared_ptr<RxDevice> servingOf(const std::vector<std::shared_ptr<RxDevice>>& rxs, uint16_t txID)
    {
        for (const auto& rx : rxs) {
            if (streamingFrom(rx, txID))
                return rx;
        }
        return nullptr;
    }
};

TEST_F(ChannelSwap, PutsAtMostOneFrameOfOneCamerasVideoUnderTheOthersId)
{
    Frames sent[2];
    const auto first = sending(kFirst, 0, IT930X_TS_DATA_DIR "/two-streams.ts", sent[0]);
    const auto second = sending(kSecond, 1, IT930X_TS_DATA_DIR "/bframes.ts", sent[1]);
    const std::vector<std::shared_ptr<RxDevice>> rxs { watched(0), watched(1) };
    ASSERT_TRUE(eventually([&] { return servingOf(rxs, kFirst) && servingOf(rxs, kSecond); }));
    CameraManager* cameras[2] = { &bind(servingOf(rxs, kFirst)), &bind(servingOf(rxs, kSecond)) };

    // Per camera and encoder.
    std::vector<std::vector<uint8_t>> got[2][2];
    std::atomic<int> counts[2][2] {};
    std::vector<std::thread> hosts;
    for (int c = 0; c < 2; ++c) {
        for (int e = 0; e < 2; ++e)
            hosts.emplace_back([&, c, e] { pull(*cameras[c], e, got[c][e], counts[c][e]); });
    }
    // Each camera's own video for a while, then the swap.
    const bool streamed = eventually([&] { return counts[0][0] >= 25 && counts[1][0] >= 25; });
    EXPECT_TRUE(streamed);
    first->setChannel(1);
    second->setChannel(0);
    for (auto& host : hosts)
        host.join();

    for (int c = 0; c < 2; ++c) {
        for (int e = 0; e < 2; ++e) {
            SCOPED_TRACE("camera " + std::to_string(c) + " encoder " + std::to_string(e));
            int foreign = 0;
            for (const auto& frame : got[c][e])
                foreign += !ownOrCut(sent[c], frame);
            EXPECT_LE(foreign, 1);
        }
    }
}

} // namespace
