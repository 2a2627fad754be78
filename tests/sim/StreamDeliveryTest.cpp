// The transport stream a capturing emulated receiver delivers through read:
// from bytes or a file, once or looped, and only from what it is tuned to.

#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "tests/support/EmulatorFixture.h"

namespace {

using ite::sim::StaticAir;

// n packets whose bytes count up, so any slip shows.
std::vector<uint8_t> packets(std::size_t n)
{
    // Byte k of packet p, apart from the sync byte, is 189 * p + k modulo 256: byte 189 of the
    // whole is 1 + 189 = 190. Equal offsets in two packets match only when the packets are a
    // multiple of 256 apart.
    std::vector<uint8_t> bytes(n * 188);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 188 == 0 ? 0x47 : static_cast<uint8_t>(i / 188 + i);
    return bytes;
}

// Opens receiver 0 through the driver for each test. A test puts a stream on the air, tunes and
// starts with capture(), then compares what drain() read.
class StreamDelivery : public ite::test::EmulatorFixture {
protected:
    void SetUp() override
    {
        EmulatorFixture::SetUp();
        ::testing::internal::CaptureStderr();
        // Standard error is captured around the open and thrown away, so what it prints stays out
        // of the test log.
        fd = DTV_DeviceOpen(ite::kDtvTypeIt930x, 0);
        ::testing::internal::GetCapturedStderr();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a bad
        // descriptor.
        ASSERT_GT(fd, 0);
    }
    void TearDown() override
    {
        if (!file.empty())
            std::remove(file.c_str());
        EmulatorFixture::TearDown();
    }

    // A failed assertion returns from this helper only; the test is marked failed but goes on.
    void capture(uint32_t frequencyKHz)
    {
        ASSERT_EQ(DTV_AcquireChannel(fd, frequencyKHz, 6000), ite::kDtvSuccess);
        ASSERT_EQ(DTV_StartCapture(fd), ite::kDtvSuccess);
    }

    // Reads until the stream ends or limit bytes came.
    std::vector<uint8_t> drain(std::size_t chunk, std::size_t limit = SIZE_MAX)
    {
        std::vector<uint8_t> all, buffer(chunk);
        // The limit is what ends a looped stream, which never ends by itself.
        while (all.size() < limit) {
            // The last request is trimmed so the result never exceeds the limit: after 1000 bytes
            // of 1702, it asks for 702.
            const ssize_t n = emulator().read(fd, buffer.data(), std::min(chunk, limit - all.size()));
            // End of stream and a read error both stop here, so an error shows up as a result that
            // is too short.
            if (n <= 0)
                break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        }
        return all;
    }

    std::string writeFile(const std::vector<uint8_t>& bytes)
    {
        // One path per process: a second call in a test overwrites the first file.
        file = ::testing::TempDir() + "it930x_stream_" + std::to_string(::getpid()) + ".ts";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    int fd = -1;
    std::string file;
};

TEST_F(StreamDelivery, BytesOnceFromTheStartOfEachCapture)
{
    const auto stream = packets(10);
    broadcast(177000, stream);
    capture(177000);
    // 1000 is no multiple of 188, so reads end inside packets and the next must carry on at the
    // exact byte.
    EXPECT_EQ(drain(1000), stream);

    ASSERT_EQ(DTV_StopCapture(fd), ite::kDtvSuccess);
    uint8_t byte;
    EXPECT_EQ(emulator().read(fd, &byte, 1), 0) << "idle";
    ASSERT_EQ(DTV_StartCapture(fd), ite::kDtvSuccess);
    // A new capture starts again at the first byte, not where the last one ended.
    EXPECT_EQ(drain(188), stream);
}

TEST_F(StreamDelivery, LoopedBytesRepeat)
{
    const auto stream = packets(3);
    air->put(177000, { {}, 6000, StaticAir::bytes(stream, true) });
    capture(177000);
    // Three passes of 564 bytes and 10 more, 1702 in all, so the start of a fourth pass is checked
    // too.
    const auto got = drain(1000, 3 * stream.size() + 10);
    ASSERT_EQ(got.size(), 3 * stream.size() + 10);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], stream[i % stream.size()]) << i;
}

TEST_F(StreamDelivery, FileReplayedOnceOrLooped)
{
    // 1000 packets are more than one 816-packet chunk, so the file's end falls inside a later
    // read.
    const auto stream = packets(1000);
    const std::string path = writeFile(stream);
    for (const bool loop : { false, true }) {
        SCOPED_TRACE(loop);
        air->put(177000, { {}, 6000, StaticAir::file(path, loop) });
        capture(177000);
        // The device reader's chunk: 816 packets.
        const auto got = drain(153408, 2 * stream.size());
        // Up to two lengths are asked for, but without looping only one may come.
        ASSERT_EQ(got.size(), loop ? 2 * stream.size() : stream.size());
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), got.begin()));
        if (loop) {
            EXPECT_TRUE(std::equal(stream.begin(), stream.end(), got.begin() + static_cast<long>(stream.size())));
        }
        // Each round starts a capture of its own, so this one has to end first.
        ASSERT_EQ(DTV_StopCapture(fd), ite::kDtvSuccess);
    }
}

TEST_F(StreamDelivery, MissingFileLocksButDeliversNothing)
{
    // Lock depends on the broadcast being on the air, not on its file being readable.
    air->put(177000, { {}, 6000, StaticAir::file("/nonexistent/it930x.ts", true) });
    capture(177000);
    int locked = 0;
    ASSERT_EQ(DTV_IsLocked(fd, &locked), ite::kDtvSuccess);
    EXPECT_EQ(locked, 1);
    EXPECT_TRUE(drain(188).empty());
}

TEST_F(StreamDelivery, OnlyWhatTheTunerIsSetTo)
{
    const auto first = packets(2), second = packets(4);
    broadcast(177000, first);
    broadcast(189000, second);
    capture(189000);
    // Only one of the four packets is read. After the retune below, none of the other three may
    // still come out.
    EXPECT_EQ(drain(188, 188), std::vector<uint8_t>(second.begin(), second.begin() + 188));
    // Retuning while capturing switches to the other channel's stream.
    ASSERT_EQ(DTV_AcquireChannel(fd, 177000, 6000), ite::kDtvSuccess);
    EXPECT_EQ(drain(188), first);

    ASSERT_EQ(DTV_StopCapture(fd), ite::kDtvSuccess);
    // Tuning to an empty frequency and starting a capture both succeed; only the data is missing.
    capture(201000);
    EXPECT_TRUE(drain(188).empty()) << "nothing on the air there";
}

TEST_F(StreamDelivery, TheAirIsAskedAgainOnEveryRequest)
{
    ASSERT_EQ(DTV_AcquireChannel(fd, 177000, 6000), ite::kDtvSuccess);
    // Neither 0 nor 1, so a call that left the value untouched would fail the check.
    int locked = -1;
    ASSERT_EQ(DTV_IsLocked(fd, &locked), ite::kDtvSuccess);
    EXPECT_EQ(locked, 0);
    broadcast(177000);
    ASSERT_EQ(DTV_IsLocked(fd, &locked), ite::kDtvSuccess);
    EXPECT_EQ(locked, 1);
    air->remove(177000);
    ASSERT_EQ(DTV_IsLocked(fd, &locked), ite::kDtvSuccess);
    EXPECT_EQ(locked, 0);
}

} // namespace
