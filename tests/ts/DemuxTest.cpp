/*
 * Checks the packet queues kept per PID and the buffer pool behind them. A packet's bytes are
 * copied into a buffer taken from the pool, pushed under a queue limit and popped again, while
 * queueSize() and poolSize() show where the buffers are. Each test has a Demux of its own, so the
 * expected counts start from a full pool and empty queues.
 */
#include <gtest/gtest.h>

#include "tests/support/TsPackets.h"
#include "ts/Demux.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using ite::test::makePacket;
using ite::test::on;
using ite::test::Packet;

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

TEST_F(DemuxQueues, VideoQueueKeepsItsLimit)
{
    // Two packets beyond 2048 push out numbers 0 and 1, leaving 2 at the front. The number wraps
    // at 256, so the size is checked as well.
    for (int i = 0; i < 2050; ++i)
        demux.push(bufferOf(demux, makePacket(on(0x131), static_cast<uint8_t>(i))), kVideoQueueLimit);
    EXPECT_EQ(demux.queueSize(0x131), 2048u);
    EXPECT_EQ(demux.pop(0x131).data()[4], 2);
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
    EXPECT_EQ(demux.poolSize(), 2048u);
    TsBuffer a = demux.takeBuffer();
    TsBuffer b = demux.takeBuffer();
    EXPECT_EQ(demux.poolSize(), 2046u);
    // From another thread, through the lock, and on the reader thread.
    a.release();
    b.recycle();
    EXPECT_EQ(demux.poolSize(), 2048u);
}

TEST(DemuxPool, BufferReturnsWithItsLastReferenceOnly)
{
    Demux demux;
    demux.addPid(0x111);
    TsBuffer packet = bufferOf(demux, makePacket(on(0x111)));
    // The queue now shares the buffer with packet, so the release below gives up one of two
    // references and the pool stays one short.
    demux.push(packet, kVideoQueueLimit);
    packet.release();
    EXPECT_EQ(demux.poolSize(), 2047u);

    TsBuffer popped = demux.pop(0x111);
    TsBuffer copy = popped;
    popped.release();
    EXPECT_EQ(demux.poolSize(), 2047u);
    copy.release();
    EXPECT_EQ(demux.poolSize(), 2048u);
}

TEST(DemuxPool, GrowsByOneUpToItsCapacity)
{
    Demux demux;
    // Drained: buffers come new; each released one grows the pool by one.
    std::vector<TsBuffer> held;
    // One more than the 2048 the pool starts with, so 2049 buffers exist at once.
    for (int i = 0; i < 2049; ++i)
        held.push_back(demux.takeBuffer());
    EXPECT_EQ(demux.poolSize(), 0u);
    held.pop_back();
    EXPECT_EQ(demux.poolSize(), 1u);
    // 2048 more come back; the last one finds the pool full and is freed.
    held.clear();
    EXPECT_EQ(demux.poolSize(), 2048u);
}

TEST(DemuxPool, AssignmentGivesTheOldBytesBack)
{
    Demux demux;
    TsBuffer a = demux.takeBuffer();
    TsBuffer b = demux.takeBuffer();
    EXPECT_EQ(demux.poolSize(), 2046u);
    // The buffer a held loses its last reference and returns: 2046 becomes 2047. Both handles now
    // share the other one.
    a = b;
    EXPECT_EQ(demux.poolSize(), 2047u);
    // Source and target share one buffer here; the move must neither return it early nor leak a
    // reference.
    a = std::move(b);
    EXPECT_EQ(demux.poolSize(), 2047u);
    a = TsBuffer();
    EXPECT_EQ(demux.poolSize(), 2048u);
}

} // namespace
