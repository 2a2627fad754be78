// Two host threads, one per encoder, pull the live video of an emulated
// transmitter through the camera's encoders and readers as a host does:
// every frame is the one the transmitter sent, in order, its timestamp moves
// by the frame's PTS step, and the elementary stream written from the
// packets decodes without a message.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "camera/VideoPacket.h"
#include "sdk/ResultCodes.h"
#include "sim/Scenario.h"
#include "tests/camera/StreamFixture.h"

namespace {

using namespace ite;

// Over three passes of the fixture's 30 frames.
constexpr int kFrames = 100;

struct Received {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint64_t> timestamps;
    std::vector<bool> afterGap;
    int failures = 0;
};

struct Sent {
    const sim::AccessUnit* unit;
    // As it went on the air.
    int64_t pts;
};

class StreamEndToEnd : public test::StreamFixture {
protected:
    // Frames further than 150 ms of clock time from the clock re-anchor
    // their timestamps; at twice real time a host thread may lag 75 real
    // milliseconds before that happens.
    StreamEndToEnd()
        : StreamFixture(2)
    {
    }

    // Sends the tracks, found on the first channel the search tests, and
    // pulls kFrames of each encoder on a host thread of its own; the link
    // to the receiver as given once streaming has started.
    void streamAndPull(const std::shared_ptr<const sim::Track>& main, const std::shared_ptr<const sim::Track>& second,
        const sim::Link& link = {})
    {
        tracks[0] = main;
        tracks[1] = second;
        stream({ { 0x111, main }, { 0x131, second } }, 0);
        tx->setLink(0, link);
        std::thread hosts[]
            = { std::thread([&] { pull(0, received[0]); }), std::thread([&] { pull(1, received[1]); }) };
        for (auto& host : hosts)
            host.join();
    }

    // What one host thread pulls through encoder number's reader.
    void pull(int number, Received& into)
    {
        qvcip::CameraMediaEncoder* raw = nullptr;
        if (camera->getEncoder(number, &raw) != 0)
            return;
        test::HostRef<qvcip::CameraMediaEncoder> encoder(raw);
        test::HostRef<qvcip::StreamReader> reader(
            static_cast<qvcip::CameraMediaEncoder2*>(encoder.get())->getLiveStreamReader());
        if (!reader)
            return;
        while (static_cast<int>(into.frames.size()) < kFrames && into.failures < 10) {
            qvcip::MediaDataPacket* packet = nullptr;
            if (reader->getNextData(&packet) != qvcip::NoError) {
                ++into.failures;
                continue;
            }
            const auto* data = static_cast<const uint8_t*>(packet->data());
            into.frames.emplace_back(data, data + packet->dataSize());
            into.timestamps.push_back(packet->timestamp());
            into.afterGap.push_back((packet->flags() & VideoPacket::kFlagAfterGap) != 0);
            packet->releaseRef();
        }
    }

    // The units encoder number's frames were sent from, in the order they
    // arrived: consecutive units of its track, passes after passes, from
    // wherever the reader joined. Empty (with a failure) when not so.
    std::vector<Sent> sentUnits(int number)
    {
        const Received& got = received[number];
        const sim::Track& track = *tracks[number];
        const auto& units = track.units();
        EXPECT_EQ(static_cast<int>(got.frames.size()), kFrames);
        EXPECT_EQ(got.failures, 0);
        if (got.frames.empty())
            return {};
        const auto first = std::find_if(
            units.begin(), units.end(), [&](const auto& unit) { return unit.data == got.frames.front(); });
        if (first == units.end()) {
            ADD_FAILURE() << "the first frame is none of the track's";
            return {};
        }
        const int64_t pass = std::max(tracks[0]->duration(), tracks[1]->duration());
        std::vector<Sent> sent;
        for (std::size_t k = 0; k < got.frames.size(); ++k) {
            const std::size_t at = static_cast<std::size_t>(first - units.begin()) + k;
            const sim::AccessUnit& unit = units[at % units.size()];
            if (got.frames[k] != unit.data) {
                ADD_FAILURE() << "frame " << k << " is not the next one sent";
                return {};
            }
            // PTS grows across passes by the length of the transmitter's
            // pass, that of its longer track.
            sent.push_back({ &unit, unit.pts + static_cast<int64_t>(at / units.size()) * pass });
        }
        return sent;
    }

    std::shared_ptr<const sim::Track> tracks[2];
    Received received[2];
};

// ffmpeg's messages on decoding an H.264 elementary stream file.
std::string decodeMessages(const std::filesystem::path& file)
{
    const std::filesystem::path log = file.string() + ".log";
    const std::string command = std::string("'") + IT930X_FFMPEG + "' -nostdin -v error -f h264 -i '" + file.string()
        + "' -f null - >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (status != 0)
        messages += "ffmpeg exit status " + std::to_string(status);
    return messages;
}

// Frames of constant decoding delay never drift from the clock, so their
// timestamps follow the PTS alone.
TEST_F(StreamEndToEnd, EachEncodersFramesArriveWholeInOrderAndTimedByTheirPts)
{
    streamAndPull(synthetic(30, 3000, 1500), synthetic(30, 3003, 400));
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("encoder " + std::to_string(number));
        const std::vector<Sent> sent = sentUnits(number);
        ASSERT_EQ(static_cast<int>(sent.size()), kFrames);
        for (std::size_t k = 1; k < sent.size(); ++k) {
            const int64_t step = static_cast<int64_t>(received[number].timestamps[k])
                - static_cast<int64_t>(received[number].timestamps[k - 1]);
            // 90 kHz ticks in microseconds; each stamp truncated on its own.
            const int64_t expected = (sent[k].pts - sent[k - 1].pts) * 1000000 / 90000;
            EXPECT_NEAR(static_cast<double>(step), static_cast<double>(expected), 1.0) << "frame " << k;
        }
    }
}

// Frames come in decode order and are stamped with their presentation time,
// which runs up to three frames behind with the B-frames of this fixture, in
// another order in every group of pictures: the timestamps follow the PTS
// over the whole run, and never step back and forth with the reordering.
TEST_F(StreamEndToEnd, TimestampsOfAStreamWithBFramesFollowItsPtsThroughout)
{
    const std::string fixture = IT930X_TS_DATA_DIR "/bframes.ts";
    streamAndPull(sim::Track::load(fixture, 0x111), sim::Track::load(fixture, 0x131));
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("encoder " + std::to_string(number));
        const std::vector<Sent> sent = sentUnits(number);
        ASSERT_EQ(static_cast<int>(sent.size()), kFrames);
        const auto& stamps = received[number].timestamps;
        for (std::size_t k = 1; k < sent.size(); ++k) {
            const int64_t since = static_cast<int64_t>(stamps[k]) - static_cast<int64_t>(stamps[0]);
            // Each stamp truncated to whole microseconds on its own.
            const int64_t expected = (sent[k].pts - sent[0].pts) * 1000000 / 90000;
            EXPECT_NEAR(static_cast<double>(since), static_cast<double>(expected), 1.0) << "frame " << k;
        }
    }
}

// Packets lost on the air cost whole frames: every frame handed over is one
// the transmitter sent, and a frame is marked exactly when frames before it
// are missing.
TEST_F(StreamEndToEnd, LostPacketsCostWholeFramesAndMarkTheFrameAfterThem)
{
    sim::Link lossy;
    lossy.packetLoss = 0.02;
    streamAndPull(synthetic(30, 3000, 1500), synthetic(30, 3003, 400), lossy);
    int marks = 0;
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("encoder " + std::to_string(number));
        const Received& got = received[number];
        ASSERT_EQ(static_cast<int>(got.frames.size()), kFrames);
        const auto& units = tracks[number]->units();
        std::size_t previous = 0;
        for (std::size_t k = 0; k < got.frames.size(); ++k) {
            const auto unit
                = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.data == got.frames[k]; });
            ASSERT_NE(unit, units.end()) << "frame " << k << " is none the transmitter sent";
            const auto at = static_cast<std::size_t>(unit - units.begin());
            if (k > 0) {
                EXPECT_EQ(got.afterGap[k], at != (previous + 1) % units.size()) << "frame " << k;
            }
            marks += got.afterGap[k];
            previous = at;
        }
    }
    // The loss did cost frames.
    EXPECT_GT(marks, 0);
}

// The fixture's real H.264, written from the packets as a host records it.
TEST_F(StreamEndToEnd, TheRecordedElementaryStreamsDecodeWithoutAMessage)
{
    std::shared_ptr<const sim::Track> fixture[2];
    for (const auto& source : sim::Scenario::defaultVideo()) {
        fixture[source.pid == 0x131] = sim::Track::load(source.file, source.pid);
        ASSERT_TRUE(fixture[source.pid == 0x131]);
    }
    streamAndPull(fixture[0], fixture[1]);

    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("it930x-stream-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("encoder " + std::to_string(number));
        const std::vector<Sent> sent = sentUnits(number);
        ASSERT_EQ(static_cast<int>(sent.size()), kFrames);
        const std::filesystem::path file = dir / ("encoder" + std::to_string(number) + ".h264");
        std::ofstream es(file, std::ios::binary);
        // A decoder starts at a key frame.
        bool keyed = false;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            keyed = keyed || sent[k].unit->key;
            const std::vector<uint8_t>& frame = received[number].frames[k];
            if (keyed)
                es.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
        es.close();
        ASSERT_TRUE(keyed);
        EXPECT_EQ(decodeMessages(file), "");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
