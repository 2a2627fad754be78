// The muxer-made fixture through the emulated receiver and the reader gives,
// per PID, the frames ffmpeg's demuxer reports: all but the last, which
// waits for a next frame that never comes.

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/ts/EmulatedCapture.h"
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
std::vector<ExpectedFrame> expectedFrames(uint16_t pid)
{
    std::ostringstream base;
    base << IT930X_TS_DATA_DIR "/two-streams.0x" << std::hex << pid;
    std::ifstream list(base.str() + ".frames");
    const std::vector<uint8_t> bytes = readFile(base.str() + ".es");
    std::vector<ExpectedFrame> frames;
    std::size_t offset = 0;
    uint64_t pts = 0;
    std::size_t size = 0;
    while (list >> pts >> size) {
        // Checked before the iterators below are formed, since a size past the end would put them
        // outside the vector.
        if (offset + size > bytes.size())
            break;
        frames.push_back(
            { pts, { bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size) } });
        offset += size;
    }
    // The sizes must use up the bytes exactly. EXPECT and not ASSERT, because a fatal assertion
    // cannot return from a function with a result.
    EXPECT_EQ(offset, bytes.size()) << base.str();
    return frames;
}

struct Delivery {
    const char* name;
    // Bytes per device read at most; 0 for whole chunks.
    std::size_t readLimit;

    friend void PrintTo(const Delivery& c, std::ostream* os) { *os << c.name; }
};

class FixtureCrossCheck : public ::testing::TestWithParam<Delivery> { };

TEST_P(FixtureCrossCheck, EveryFrameButTheLastArrivesIntact)
{
    const Delivery& c = GetParam();
    const std::vector<uint8_t> ts = readFile(IT930X_TS_DATA_DIR "/two-streams.ts");
    ASSERT_FALSE(ts.empty());
    // The padding is measured in the reads the receiver will really give: with a limit of 1000 it
    // is 3000 bytes, so the fourth read starts at the fixture's first byte.
    test::EmulatedCapture capture(test::afterPriming(ts, c.readLimit ? c.readLimit : DeviceBuffer::kReadSize));
    ASSERT_TRUE(capture.capturing());
    // Set before the reader starts, so that the priming reads are already short.
    if (c.readLimit) {
        sim::Faults faults;
        faults.readLimit = c.readLimit;
        capture.receiver().setFaults(faults);
    }

    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.subscribe(kVideoPid1);
    reader.start(capture.chip(), 0);
    // The thread ends by itself at the end of the stream.
    reader.wait();
    EXPECT_FALSE(reader.isReading());

    for (const uint16_t pid : { kVideoPid0, kVideoPid1 }) {
        const std::vector<ExpectedFrame> expected = expectedFrames(pid);
        ASSERT_GT(expected.size(), 1u);
        // Nothing is taken until the thread has ended, so every complete frame must fit in the
        // queue at once; the one more is the last frame, which is never completed.
        ASSERT_LE(expected.size(), DevReader::kMaxQueuedFrames + 1);
        std::size_t n = 0;
        while (const auto frame = reader.getPacket(pid, 0ms)) {
            // Keeps the index in range and fails if the last frame is delivered after all.
            ASSERT_LT(n, expected.size() - 1) << "pid " << pid;
            // Frames carry only the low 32 bits of the PTS.
            EXPECT_EQ(frame->pts, static_cast<uint32_t>(expected[n].pts)) << "pid " << pid << " frame " << n;
            EXPECT_EQ(frame->data, expected[n].data) << "pid " << pid << " frame " << n;
            EXPECT_EQ(frame->flags, 0u);
            ++n;
        }
        EXPECT_EQ(n, expected.size() - 1) << "pid " << pid;
    }
}

// Neither limit is a multiple of 188: 1000 is 5 packets and 60 bytes, 4093 is 21 packets and 145
// bytes, so packets are split across reads.
INSTANTIATE_TEST_SUITE_P(Cases, FixtureCrossCheck,
    ::testing::Values(
        Delivery { "WholeChunks", 0 }, Delivery { "ShortReads", 1000 }, Delivery { "OddShortReads", 4093 }),
    test::caseName<Delivery>);

} // namespace
