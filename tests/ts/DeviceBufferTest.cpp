// The device buffer between the emulated receiver and the packet cutter.

#include <cerrno>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/FastClock.h"
#include "tests/support/TsPackets.h"
#include "tests/ts/EmulatedCapture.h"
#include "ts/DeviceBuffer.h"

namespace {

using namespace ite;
using ite::test::makePacket;
using ite::test::on;

// Packets numbered in their first two payload bytes.
std::vector<uint8_t> numberedPackets(std::size_t count)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        auto p = makePacket(on(0x111));
        p[4] = static_cast<uint8_t>(i >> 8);
        p[5] = static_cast<uint8_t>(i);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// The number of the next packet read.
unsigned nextNumber(DeviceBuffer& buffer)
{
    uint8_t packet[188];
    if (buffer.read(packet, 188) != 188)
        return ~0u;
    return static_cast<unsigned>(packet[4] << 8 | packet[5]);
}

// From now on every read of the capture's receiver fails with error.
void failReads(test::EmulatedCapture& capture, int error)
{
    sim::Faults faults;
    faults.readError = error;
    capture.receiver().setFaults(faults);
}

TEST(DeviceBuffer, SyncSkipsToThePacketBoundaryOfTheNextChunk)
{
    // The first sync byte is at offset 100 of every chunk.
    std::vector<uint8_t> stream(100, 0x00);
    const std::vector<uint8_t> packets = numberedPackets(6 * 816);
    stream.insert(stream.end(), packets.begin(), packets.end());
    test::EmulatedCapture capture(stream);
    ASSERT_TRUE(capture.capturing());

    DeviceBuffer buffer(capture.chip());
    buffer.setDevice(capture.chip());
    EXPECT_EQ(buffer.size(), DeviceBuffer::kReadSize);
    EXPECT_FALSE(buffer.aligned());
    ASSERT_TRUE(buffer.sync());
    // 100 bytes were thrown away: the chunk after the four primed ones
    // starts with the packet that began 100 bytes into the device's data.
    EXPECT_TRUE(buffer.aligned());
    EXPECT_EQ(nextNumber(buffer), 4u * 816u);
}

// Short reads after a full chunk: only what each read brought is read out,
// never the rest of the larger chunk before it.
TEST(DeviceBuffer, ReadRefillsAcrossShortDeviceReads)
{
    constexpr unsigned kChunkPackets = DeviceBuffer::kReadSize / 188;
    test::EmulatedCapture capture(numberedPackets(kChunkPackets + 40));
    DeviceBuffer buffer(capture.chip());
    ASSERT_EQ(nextNumber(buffer), 0u);
    EXPECT_EQ(buffer.size(), DeviceBuffer::kReadSize);

    sim::Faults faults;
    faults.readLimit = 300;
    capture.receiver().setFaults(faults);
    for (unsigned i = 1; i < kChunkPackets + 40; ++i) {
        ASSERT_EQ(nextNumber(buffer), i);
        ASSERT_LE(buffer.size(), i < kChunkPackets ? DeviceBuffer::kReadSize : 300u);
    }
    // End of the stream: a short count, then nothing.
    uint8_t packet[188];
    EXPECT_EQ(buffer.read(packet, 188), 0);
}

// A device that keeps its lock but delivers nothing: priming gives up after
// the first empty read instead of waiting in all four.
TEST(DeviceBuffer, PrimingStopsAtTheFirstReadThatBringsNothing)
{
    test::FastClock clock(20);
    test::EmulatedCapture capture(numberedPackets(4 * 816));
    sim::Faults faults;
    faults.readBlock = std::chrono::milliseconds(1000);
    capture.receiver().setFaults(faults);
    DeviceBuffer buffer(capture.chip());
    const auto start = clock.steadyNow();
    buffer.setDevice(capture.chip());
    EXPECT_LT(clock.steadyNow() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(buffer.size(), 0u);
}

// Any other failure ends the read at once and keeps the read's own errno,
// which tells a device that is gone (ENODEV) from one that failed.
TEST(DeviceBuffer, ReadFailsWhenTheDeviceFails)
{
    for (const int error : { EIO, ENODEV, EBADF, EOVERFLOW }) {
        SCOPED_TRACE(std::string("errno ") + std::to_string(error));
        test::EmulatedCapture capture(numberedPackets(4 * 816));
        DeviceBuffer buffer(capture.chip());
        failReads(capture, error);
        const auto readsBefore = sim::Emulator::instance().calls().read;
        uint8_t packet[188];
        EXPECT_LT(buffer.read(packet, 188), 0);
        EXPECT_EQ(sim::Emulator::instance().calls().read, readsBefore + 1);
        EXPECT_LT(buffer.readDevice(), 0);
        EXPECT_EQ(buffer.size(), 0u);
        EXPECT_EQ(buffer.readError(), error);
    }
}

// An interrupted read, or one that finds nothing ready, is no failure: the
// read is made again and delivers the stream from where it was once the
// condition passes; one that lasts past a read's own wait counts as a read
// that found nothing.
TEST(DeviceBuffer, InterruptedAndNotReadyReadsAreTriedAgain)
{
    for (const int error : { EINTR, EAGAIN }) {
        SCOPED_TRACE(error == EINTR ? "EINTR" : "EAGAIN");
        test::FastClock clock(20);
        test::EmulatedCapture capture(numberedPackets(4 * 816));
        DeviceBuffer buffer(capture.chip());
        failReads(capture, error);

        const auto readsBefore = sim::Emulator::instance().calls().read;
        auto read = std::async(std::launch::async, [&] { return buffer.readDevice(); });
        while (sim::Emulator::instance().calls().read < readsBefore + 3)
            std::this_thread::yield();
        capture.receiver().setFaults({});
        EXPECT_EQ(read.get(), static_cast<int>(DeviceBuffer::kReadSize));
        EXPECT_EQ(buffer.readError(), 0);
        EXPECT_EQ(nextNumber(buffer), 0u);

        failReads(capture, error);
        const auto start = clock.steadyNow();
        EXPECT_EQ(buffer.readDevice(), 0);
        EXPECT_GE(clock.steadyNow() - start, DeviceBuffer::kRetryWindow);
        EXPECT_EQ(buffer.readError(), 0);
        EXPECT_EQ(buffer.size(), 0u);
    }
}

TEST(DeviceBuffer, NothingIsReadWithoutCapture)
{
    test::EmulatedCapture capture(numberedPackets(10));
    capture.chip()->unlockFrequency();
    DeviceBuffer buffer(capture.chip());
    EXPECT_EQ(buffer.readDevice(), -1);
    DeviceBuffer detached;
    EXPECT_EQ(detached.readDevice(), -1);
}

struct SyncCase {
    const char* name;
    std::size_t size;
    std::size_t firstSync;
    bool synced;

    friend void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
};

class SyncWithoutDevice : public ::testing::TestWithParam<SyncCase> { };

TEST_P(SyncWithoutDevice, NeedsFivePacketsWithFourSyncBytes)
{
    const SyncCase& c = GetParam();
    std::vector<uint8_t> bytes(c.firstSync, 0x00);
    const std::vector<uint8_t> packets = numberedPackets(10);
    bytes.insert(bytes.end(), packets.begin(), packets.end());
    bytes.resize(c.size);
    DeviceBuffer buffer;
    buffer.feed(bytes.data(), bytes.size());
    EXPECT_EQ(buffer.sync(), c.synced);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncWithoutDevice,
    ::testing::Values(SyncCase { "Aligned940", 940, 0, true }, SyncCase { "Aligned939", 939, 0, false },
        // Misaligned: the skip needs a device to read the next chunk from.
        SyncCase { "Misaligned", 1880, 100, false }, SyncCase { "NoSyncBytes", 1880, 188 * 10, false }),
    test::caseName<SyncCase>);

} // namespace
