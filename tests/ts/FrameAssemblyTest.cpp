#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TsPackets.h"
#include "ts/Demux.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using ite::test::makePacket;
using ite::test::makePesStart;
using ite::test::on;
using ite::test::Packet;
using ite::test::Pes;
using ite::test::pes;

constexpr uint16_t kPid = 0x111;

std::vector<uint8_t> bytesFrom(const Packet& p, std::size_t offset)
{
    return { p.begin() + static_cast<long>(offset), p.end() };
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

int64_t microsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::get().systemNow().time_since_epoch()).count();
}

class Assembly : public ::testing::Test {
protected:
    Assembly() { demux.addPid(kPid); }

    // As the reader does: counted, checked, then queued.
    void push(const Packet& bytes, unsigned int limit = kVideoQueueLimit) { pushAsIs(counters(bytes), limit); }
    void pushAsIs(const Packet& bytes, unsigned int limit = kVideoQueueLimit)
    {
        TsBuffer buffer = demux.takeBuffer();
        std::copy(bytes.begin(), bytes.end(), buffer.data());
        if (demux.accept(buffer.packet()))
            demux.push(std::move(buffer), limit);
        demux.letGo();
    }
    void pushAll(const std::vector<Packet>& packets)
    {
        for (const Packet& p : packets)
            push(p);
    }
    // The next frame's start, which makes the frame before it complete.
    Packet nextStart(uint64_t pts = 0x10000) { return makePesStart(on(kPid), pes().pts(pts), 0xAA); }

    test::ManualClock clock;
    test::Counters counters;
    Demux demux;
};

// The shapes a start packet and its continuation packets come in.
struct ShapeCase {
    std::string name;
    std::vector<Packet> packets;
    std::vector<uint8_t> data;
    uint32_t pts;

    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

Packet continuation(uint8_t first)
{
    return makePacket(on(kPid), first);
}

Packet continuation(uint8_t first, uint8_t adaptation)
{
    return makePacket(on(kPid).adaptation(adaptation), first);
}

std::vector<ShapeCase> shapeCases()
{
    std::vector<ShapeCase> cases;
    {
        // 14-byte PES header with a PTS, then two full continuation packets:
        // (184 - 14) + 184 + 184 bytes.
        const Packet start = makePesStart(on(kPid), pes().pts(0x123456789), 1);
        const Packet c1 = continuation(2), c2 = continuation(3);
        cases.push_back({ "ThreePacketPes", { start, c1, c2 },
            join({ bytesFrom(start, 4 + 14), bytesFrom(c1, 4), bytesFrom(c2, 4) }), 0x23456789 });
    }
    {
        // The header data length takes the header past the packet's end.
        const Packet start = makePesStart(on(kPid), pes().pts(900).headerDataLength(200), 1);
        const Packet c1 = continuation(2), c2 = continuation(3);
        cases.push_back(
            { "HeaderPastPacketEnd", { start, c1, c2 }, join({ bytesFrom(c1, 4), bytesFrom(c2, 4) }), 900 });
    }
    {
        // Padding has the short header: data from payload offset 6, no PTS.
        const Packet start = makePesStart(on(kPid), pes().streamId(0xBE).pts(900), 1);
        const Packet c1 = continuation(2);
        cases.push_back({ "PaddingStreamId", { start, c1 }, join({ bytesFrom(start, 4 + 6), bytesFrom(c1, 4) }), 0 });
    }
    {
        // 7 payload bytes after an adaptation field of 176: short header.
        const Packet start = makePesStart(on(kPid).adaptation(176), pes().pts(900), 1);
        const Packet c1 = continuation(2);
        cases.push_back(
            { "AdaptationField176", { start, c1 }, join({ bytesFrom(start, 5 + 176 + 6), bytesFrom(c1, 4) }), 0 });
    }
    {
        // 13 payload bytes hold the header length but not all of the PTS.
        const Packet start = makePesStart(on(kPid).adaptation(170), pes().pts(900).headerDataLength(0), 1);
        cases.push_back({ "PtsPastPacketEnd", { start }, bytesFrom(start, 5 + 170 + 9), 0 });
    }
    {
        // Adaptation fields in continuation packets: 183 - length bytes follow;
        // 183 and more leave none.
        const Packet start = makePesStart(on(kPid).adaptation(7), pes().pts(4500), 1);
        const Packet c1 = continuation(2, 10), c2 = continuation(3, 182), c3 = continuation(4, 183),
                     c4 = continuation(5, 200);
        cases.push_back({ "ContinuationAdaptationFields", { start, c1, c2, c3, c4 },
            join({ bytesFrom(start, 5 + 7 + 14), bytesFrom(c1, 5 + 10), bytesFrom(c2, 5 + 182) }), 4500 });
    }
    {
        // An adaptation field that fills the start packet leaves no payload.
        const Packet start = makePesStart(on(kPid).adaptation(183), pes(), 1);
        const Packet bad = makePesStart(on(kPid).adaptation(250), pes(), 1);
        const Packet c1 = continuation(2);
        cases.push_back({ "AdaptationFieldFillsStart", { start, c1 }, bytesFrom(c1, 4), 0 });
        cases.push_back({ "AdaptationFieldBeyondStart", { bad, c1 }, bytesFrom(c1, 4), 0 });
    }
    {
        Packet noStartCode = makePesStart(on(kPid), pes().pts(900), 1);
        noStartCode[6] = 0x02;
        const Packet c1 = continuation(2);
        cases.push_back({ "NoStartCode", { noStartCode, c1 }, bytesFrom(c1, 4), 900 });
    }
    {
        const Packet c1 = continuation(2), withoutPayload = makePacket(on(kPid).noPayload());
        cases.push_back({ "PacketsWithoutPayload", { makePacket(on(kPid).start().noPayload()), withoutPayload, c1 },
            bytesFrom(c1, 4), 0 });
    }
    return cases;
}

class PesShapes : public Assembly, public ::testing::WithParamInterface<ShapeCase> { };

TEST_P(PesShapes, GiveTheFrameItsBytesAndPts)
{
    const ShapeCase& c = GetParam();
    pushAll(c.packets);
    push(nextStart());
    const auto frame = demux.dumpPacket(kPid);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->started);
    EXPECT_EQ(frame->data, c.data);
    EXPECT_EQ(frame->pts, c.pts);
    EXPECT_EQ(frame->transportErrors, 0);
    // The next frame's start stays queued.
    EXPECT_EQ(demux.queueSize(kPid), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PesShapes, ::testing::ValuesIn(shapeCases()), test::caseName<ShapeCase>);

TEST_F(Assembly, DamagedContinuationDiscardsTheFrameUpToTheNextStart)
{
    pushAll({ makePesStart(on(kPid), pes().pts(900)), continuation(1), makePacket(on(kPid).error(), 2), continuation(3),
        continuation(4) });
    push(nextStart());
    EXPECT_FALSE(demux.dumpPacket(kPid));
    ASSERT_EQ(demux.queueSize(kPid), 1u);
    // What is left is the next frame's start.
    const auto next = demux.dumpPacket(kPid);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->started);
}

TEST_F(Assembly, DamagedPacketsBeforeTheStartAreCountedAndSkipped)
{
    const Packet start = makePesStart(on(kPid), pes().pts(900), 1);
    pushAll({ makePacket(on(kPid).error()), makePacket(on(kPid).start().error()), continuation(1), start });
    const auto frame = demux.dumpPacket(kPid);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->transportErrors, 2);
    EXPECT_EQ(frame->data, bytesFrom(start, 4 + 14));
}

TEST_F(Assembly, FrameWithoutItsStartIsEmpty)
{
    // As the reader does: the assembly runs before the next start is queued.
    pushAll({ continuation(1), continuation(2) });
    const auto frame = demux.dumpPacket(kPid);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->started);
    EXPECT_TRUE(frame->data.empty());
    EXPECT_EQ(demux.queueSize(kPid), 0u);
}

TEST_F(Assembly, RecycledFramesHoldExactlyTheirOwnBytes)
{
    // Frames are dropped at once, so each assembly reuses the frame before:
    // what an earlier, longer frame left in its room must not show.
    for (const int continuations : { 5, 1, 0, 3, 9, 2 }) {
        const Packet start = makePesStart(on(kPid), pes().pts(900), static_cast<uint8_t>(continuations));
        std::vector<uint8_t> expected = bytesFrom(start, 4 + 14);
        push(start);
        for (int i = 0; i < continuations; ++i) {
            const Packet c = continuation(static_cast<uint8_t>(10 * i));
            expected.insert(expected.end(), c.begin() + 4, c.end());
            push(c);
        }
        const auto frame = demux.dumpPacket(kPid);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->data, expected) << continuations;
    }
}

TEST_F(Assembly, UnknownPidGivesNoFrame)
{
    EXPECT_FALSE(demux.dumpPacket(0x131));
}

TEST_F(Assembly, FrameOverEightMegabytesIsDiscarded)
{
    const unsigned int limit = 50000;
    push(makePesStart(on(kPid), pes().pts(900)), limit);
    const std::size_t packets = Demux::kMaxFrameBytes / 184 + 1;
    for (std::size_t i = 0; i < packets; ++i)
        push(continuation(1), limit);
    push(nextStart(), limit);
    EXPECT_FALSE(demux.dumpPacket(kPid));
    EXPECT_EQ(demux.queueSize(kPid), 1u);
    // The buffers went back to the pool as far as it holds them.
    EXPECT_GE(demux.poolSize(), BufferPool::kCapacity);
    EXPECT_LE(demux.poolSize(), BufferPool::kCapacity + BufferPool::kHandCapacity);
}

TEST_F(Assembly, FrameJustUnderTheLimitIsKept)
{
    const unsigned int limit = 50000;
    push(makePesStart(on(kPid), pes().pts(900)), limit);
    // 170 + 45589 * 184 = 8388546 bytes.
    for (std::size_t i = 0; i < 45589; ++i)
        push(continuation(1), limit);
    push(nextStart(), limit);
    const auto frame = demux.dumpPacket(kPid);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data.size(), 8388546u);
}

TEST_F(Assembly, FirstFrameIsStampedWithTheClockAndLaterOnesByPts)
{
    const int64_t anchor = microsNow();
    pushAll({ makePesStart(on(kPid), pes().pts(1000)), makePesStart(on(kPid), pes().pts(4003)),
        makePesStart(on(kPid), pes().pts(7006)) });
    push(nextStart(10009));
    EXPECT_EQ(demux.dumpPacket(kPid)->timestamp, anchor);
    clock.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(demux.dumpPacket(kPid)->timestamp, anchor + 33366);
    EXPECT_EQ(demux.dumpPacket(kPid)->timestamp, anchor + 66733);
}

struct DriftCase {
    const char* name;
    // Of the clock from the frame's mapped decode time.
    int64_t clockOffsetUs;
    // Where the frame's decode time goes.
    enum class Goes { WithItsPts, HalfAFrameOn } goes;
    // How far presentation follows decoding, in 90 kHz ticks; 0 writes no
    // DTS.
    uint32_t leadTicks = 0;

    friend void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }
};

class Drift : public Assembly, public ::testing::WithParamInterface<DriftCase> { };

// The clock is held against the decode time, so that a presentation time
// ahead by the reordering of B-frames re-anchors nothing; the timestamp is
// the presentation time. A frame too far ahead of the clock goes to it, but
// never before the frame before it: the clock here is set back before that
// one, so it goes half a frame (of 3000 ticks) on. One too late keeps its
// PTS for a while, as after a read stall (more in PtsTimeTest.cpp).
TEST_P(Drift, BeyondTheMaximumAheadNeverStepsBack)
{
    const DriftCase& c = GetParam();
    const auto start = [&](uint64_t pts) {
        return makePesStart(on(kPid), c.leadTicks ? pes().pts(pts).dts(pts - c.leadTicks) : pes().pts(pts));
    };
    const int64_t leadUs = int64_t { c.leadTicks } * 1000000 / 90000;
    pushAll({ start(1000 + c.leadTicks), start(4003 + c.leadTicks) });
    push(start(7006 + c.leadTicks));
    const int64_t anchor = demux.dumpPacket(kPid)->timestamp;
    // The first frame is decoded now.
    EXPECT_EQ(anchor, microsNow() + leadUs);
    const int64_t mapped = anchor + 33366;
    clock.advance(std::chrono::microseconds(33366 + c.clockOffsetUs));
    const int64_t expected = c.goes == DriftCase::Goes::HalfAFrameOn ? anchor + 16666 : mapped;
    EXPECT_EQ(demux.dumpPacket(kPid)->timestamp, expected);
}

using Goes = DriftCase::Goes;
INSTANTIATE_TEST_SUITE_P(Cases, Drift,
    ::testing::Values(DriftCase { "ClockAheadByTheMaximum", 150000, Goes::WithItsPts },
        DriftCase { "ClockAheadByOneMore", 150001, Goes::WithItsPts },
        DriftCase { "ClockBehindByTheMaximum", -150000, Goes::WithItsPts },
        DriftCase { "ClockBehindByOneMore", -150001, Goes::HalfAFrameOn },
        // Presented 200 ms after decoding: 200 ms ahead of the clock.
        DriftCase { "DecodeTimeOnTheClock", 0, Goes::WithItsPts, 18000 },
        DriftCase { "DecodeTimeAheadByTheMaximum", -150000, Goes::WithItsPts, 18000 },
        DriftCase { "DecodeTimeBehindByOneMore", 150001, Goes::WithItsPts, 18000 }),
    test::caseName<DriftCase>);

// A DTS further before the PTS than the mapper's discontinuity step is no
// reordering: the frame counts as decoded when it is presented.
TEST_F(Assembly, ALeadBeyondAnyReorderingIsNotTakenForOne)
{
    const int64_t now = microsNow();
    push(makePesStart(on(kPid), pes().pts(64001).dts(1000)));
    push(nextStart());
    EXPECT_EQ(demux.dumpPacket(kPid)->timestamp, now);
}

} // namespace
