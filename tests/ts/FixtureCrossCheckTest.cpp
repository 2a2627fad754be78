// The muxer-made fixtures through the emulated receiver and the reader give,
// per PID, the frames ffmpeg's demuxer reports, byte for byte: all but the
// last, which waits for a next frame that never comes. One fixture is small
// frames, the other a keyframe of about 1 MB (over 5,600 packets) at
// 20 Mbit/s. The frames are taken while the stream runs, as a host does.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/ts/EmulatedCapture.h"
#include "ts/ContentPacket.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, with no error here; the test catches
    // that through its checks on the stream and on the number of expected frames.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct ExpectedFrame {
    uint64_t pts;
    std::vector<uint8_t> data;
};

// "<pts> <size>" lines and the frames' bytes back to back.
std::vector<ExpectedFrame> expectedFrames(const std::string& fixture, uint16_t pid)
{
    std::ostringstream base;
    base << IT930X_TS_DATA_DIR "/" << fixture << ".0x" << std::hex << pid;
    std::ifstream list(base.str() + ".frames");
    const std::vector<uint8_t> bytes = readFile(base.str() + ".es");
    std::vector<ExpectedFrame> frames;
    std::size_t offset = 0;
    uint64_t pts = 0;
    std::size_t size = 0;
    while (list >> pts >> size) {
        if (offset + size > bytes.size())
            break;
        frames.push_back(
            { pts, { bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size) } });
        offset += size;
    }
    EXPECT_EQ(offset, bytes.size()) << base.str();
    return frames;
}

struct Delivery {
    const char* name;
    const char* fixture;
    // Bytes per device read at most; 0 for whole chunks.
    std::size_t readLimit;

    friend void PrintTo(const Delivery& c, std::ostream* os) { *os << c.name; }
};

// What one PID's consumer took until the reader had ended and its queue was
// empty. A reader not reading yet has not ended: on a loaded machine its
// thread may take longer to start than one wait.
std::vector<std::shared_ptr<ContentPacket>> takeAll(DevReader& reader, uint16_t pid)
{
    std::vector<std::shared_ptr<ContentPacket>> frames;
    bool started = false;
    for (;;) {
        const bool reading = reader.isReading();
        started = started || reading;
        if (auto frame = reader.getPacket(pid, 20ms)) {
            frames.push_back(std::move(frame));
            started = true;
        } else if (started && !reading) {
            return frames;
        }
    }
}

class FixtureCrossCheck : public ::testing::TestWithParam<Delivery> { };

TEST_P(FixtureCrossCheck, EveryFrameButTheLastArrivesIntact)
{
    const Delivery& c = GetParam();
    const std::vector<uint8_t> ts = readFile(std::string(IT930X_TS_DATA_DIR "/") + c.fixture + ".ts");
    ASSERT_FALSE(ts.empty());
    test::EmulatedCapture capture(test::afterPriming(ts, c.readLimit ? c.readLimit : DeviceBuffer::kReadSize));
    ASSERT_TRUE(capture.capturing());
    if (c.readLimit) {
        sim::Faults faults;
        faults.readLimit = c.readLimit;
        capture.receiver().setFaults(faults);
    }

    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.subscribe(kVideoPid1);
    // The consumers ask before the stream starts, as a host that waits.
    for (const uint16_t pid : { kVideoPid0, kVideoPid1 })
        EXPECT_FALSE(reader.getPacket(pid, 0ms));
    reader.start(capture.chip(), 0);
    auto taken1 = std::async(std::launch::async, [&] { return takeAll(reader, kVideoPid1); });
    const std::vector<std::shared_ptr<ContentPacket>> taken0 = takeAll(reader, kVideoPid0);
    const std::vector<std::shared_ptr<ContentPacket>> taken[] = { taken0, taken1.get() };
    // The thread ends by itself at the end of the stream.
    reader.wait();
    EXPECT_FALSE(reader.isReading());

    std::size_t largest = 0;
    for (const uint16_t pid : { kVideoPid0, kVideoPid1 }) {
        const std::vector<ExpectedFrame> expected = expectedFrames(c.fixture, pid);
        ASSERT_GT(expected.size(), 1u);
        const auto& frames = taken[pid == kVideoPid0 ? 0 : 1];
        ASSERT_EQ(frames.size(), expected.size() - 1) << "pid " << pid;
        for (std::size_t n = 0; n < frames.size(); ++n) {
            EXPECT_EQ(frames[n]->pts, static_cast<uint32_t>(expected[n].pts)) << "pid " << pid << " frame " << n;
            EXPECT_TRUE(frames[n]->data == expected[n].data) << "pid " << pid << " frame " << n;
            EXPECT_EQ(frames[n]->flags, 0u);
            largest = std::max(largest, expected[n].data.size());
        }
    }
    // The fixture holds what it is meant to.
    EXPECT_GE(largest, std::string(c.fixture) == "large-keyframe" ? 1000000u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureCrossCheck,
    ::testing::Values(Delivery { "WholeChunks", "two-streams", 0 }, Delivery { "ShortReads", "two-streams", 1000 },
        Delivery { "OddShortReads", "two-streams", 4093 }, Delivery { "LargeKeyframe", "large-keyframe", 0 },
        Delivery { "LargeKeyframeOddShortReads", "large-keyframe", 4093 }),
    test::caseName<Delivery>);

} // namespace
