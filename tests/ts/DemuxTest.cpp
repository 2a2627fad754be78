#include <gtest/gtest.h>

#include "tests/support/TsPackets.h"
#include "ts/Demux.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using ite::test::makePacket;
using ite::test::on;
using ite::test::Packet;

// The buffers of a pool that nobody took from.
constexpr std::size_t kFull = BufferPool::kCapacity;

TsBuffer bufferOf(Demux& demux, const Packet& bytes)
{
    // Each call takes one buffer out of the pool, which counts in the poolSize() checks below.
    TsBuffer buffer = demux.takeBuffer();
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return buffer;
}

class DemuxQueues : public ::testing::Test {
protected:
    DemuxQueues()
    {
        // A PID has to be added before its packets are queued; 0x100 is left out on purpose.
        demux.addPid(kRcPid);
        for (const uint16_t pid : kVideoPids)
            demux.addPid(pid);
    }
    Demux demux;
};

TEST_F(DemuxQueues, PacketOfAnUnknownPidChangesNothing)
{
    demux.push(bufferOf(demux, makePacket(on(0x100))), kVideoQueueLimit);
    EXPECT_EQ(demux.queueSize(0x100), 0u);
    for (const uint16_t pid :
        { kRcPid, uint16_t { 0x111 }, uint16_t { 0x121 }, uint16_t { 0x131 }, uint16_t { 0x141 } })
        EXPECT_EQ(demux.queueSize(pid), 0u) << pid;
    EXPECT_TRUE(demux.pop(0x100).empty());
}

TEST_F(DemuxQueues, FullQueueDropsItsOldestPacket)
{
    // The packets carry 1 to 65 in their first payload byte, index 4 after the header. The 65th
    // push drops number 1, so 2 to 65 remain in order.
    for (int i = 1; i <= 65; ++i)
        demux.pushRC(bufferOf(demux, makePacket(on(kRcPid), static_cast<uint8_t>(i))));
    EXPECT_EQ(demux.queueSize(kRcPid), 64u);
    for (int i = 2; i <= 65; ++i) {
        const TsBuffer packet = demux.popRC();
        ASSERT_FALSE(packet.empty());
        EXPECT_EQ(packet.data()[4], i);
    }
    EXPECT_TRUE(demux.popRC().empty());
}

// Video packets are not queued one by one but go into their PID's frame:
// its bound is the frame's size, not a number of packets.
TEST_F(DemuxQueues, VideoPidTakesAFrameOfAnyNumberOfPackets)
{
    const std::size_t before = demux.poolSize();
    demux.push(bufferOf(demux, test::makePesStart(on(0x131), test::pes().pts(900), 1)), kVideoQueueLimit);
    for (int i = 0; i < 6000; ++i)
        demux.push(bufferOf(demux, makePacket(on(0x131), static_cast<uint8_t>(i))), kVideoQueueLimit);
    EXPECT_EQ(demux.queueSize(0x131), 6001u);
    EXPECT_TRUE(demux.pop(0x131).empty());
    const auto frame = demux.dumpPacket(0x131);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data.size(), 170u + 6000u * 184u);
    EXPECT_EQ(frame->data.back(), static_cast<uint8_t>(5999 + 183));
    // No packet buffer is held for it.
    EXPECT_EQ(demux.poolSize(), before);
}

TEST_F(DemuxQueues, ClearEmptiesOnlyThatQueue)
{
    demux.push(bufferOf(demux, makePacket(on(0x111))), kVideoQueueLimit);
    demux.push(bufferOf(demux, makePacket(on(0x131))), kVideoQueueLimit);
    demux.clear(0x111);
    // Clearing a PID that was never added must not disturb the other queues.
    demux.clear(0x100);
    EXPECT_EQ(demux.queueSize(0x111), 0u);
    EXPECT_EQ(demux.queueSize(0x131), 1u);
}

TEST(DemuxPool, StartsFullAndCountsWhatIsTakenAndGivenBack)
{
    Demux demux;
    EXPECT_EQ(demux.poolSize(), kFull);
    TsBuffer a = demux.takeBuffer();
    TsBuffer b = demux.takeBuffer();
    EXPECT_EQ(demux.poolSize(), kFull - 2);
    // From another thread, through the lock, and on the reader thread.
    a.release();
    b.recycle();
    EXPECT_EQ(demux.poolSize(), kFull);
}

TEST(DemuxPool, BufferReturnsWithItsLastReferenceOnly)
{
    Demux demux;
    demux.addPid(kRcPid);
    TsBuffer packet = bufferOf(demux, makePacket(on(kRcPid)));
    demux.pushRC(packet);
    packet.release();
    EXPECT_EQ(demux.poolSize(), kFull - 1);

    TsBuffer popped = demux.popRC();
    TsBuffer copy = popped;
    popped.release();
    EXPECT_EQ(demux.poolSize(), kFull - 1);
    copy.release();
    EXPECT_EQ(demux.poolSize(), kFull);
}

TEST(DemuxPool, GrowsByOneUpToItsCapacity)
{
    Demux demux;
    // Drained: buffers come new; each released one grows the pool by one.
    std::vector<TsBuffer> held;
    for (std::size_t i = 0; i < kFull + 1; ++i)
        held.push_back(demux.takeBuffer());
    EXPECT_EQ(demux.poolSize(), 0u);
    held.pop_back();
    EXPECT_EQ(demux.poolSize(), 1u);
    // The others come back; the last one finds the pool full and is freed.
    held.clear();
    EXPECT_EQ(demux.poolSize(), kFull);
}

TEST(DemuxPool, AssignmentGivesTheOldBytesBack)
{
    Demux demux;
    TsBuffer a = demux.takeBuffer();
    TsBuffer b = demux.takeBuffer();
    EXPECT_EQ(demux.poolSize(), kFull - 2);
    a = b;
    EXPECT_EQ(demux.poolSize(), kFull - 1);
    a = std::move(b);
    EXPECT_EQ(demux.poolSize(), kFull - 1);
    a = TsBuffer();
    EXPECT_EQ(demux.poolSize(), kFull);
}

} // namespace
