// The reader's packet step, queues and frame hand-over, fed from memory.

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TsPackets.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using ite::test::concat;
using ite::test::makePacket;
using ite::test::makePesStart;
using ite::test::on;
using ite::test::Packet;
using ite::test::pes;

// A PES of one start packet and `continuations` full packets.
std::vector<Packet> frameOf(uint16_t pid, uint64_t pts, uint8_t mark, int continuations = 1)
{
    std::vector<Packet> packets { makePesStart(on(pid), pes().pts(pts), mark) };
    for (int i = 0; i < continuations; ++i)
        packets.push_back(makePacket(on(pid), mark));
    return packets;
}

std::vector<Packet> framesOf(uint16_t pid, int count)
{
    std::vector<Packet> packets;
    for (int i = 0; i < count; ++i) {
        const auto frame = frameOf(pid, 1000 + 3003 * static_cast<uint64_t>(i), static_cast<uint8_t>(i));
        packets.insert(packets.end(), frame.begin(), frame.end());
    }
    return packets;
}

class Reader : public ::testing::Test {
protected:
    Reader()
    {
        reader.subscribe(kVideoPid0);
        reader.subscribe(kVideoPid1);
    }

    // Runs the packet step over the packets as the reader thread would; the
    // number of steps that succeeded. The video packets are counted as a
    // multiplexer does, or left with the counters they were given.
    int feed(const std::vector<Packet>& packets, bool count = true)
    {
        const std::vector<uint8_t> bytes = count ? concat(packets, counters) : test::concatAsIs(packets);
        reader.deviceBuffer().feed(bytes.data(), bytes.size());
        int steps = 0;
        for (std::size_t i = 0; i < packets.size() && reader.readStep(false); ++i)
            ++steps;
        return steps;
    }

    test::ManualClock clock;
    test::Counters counters;
    DevReader reader;
};

TEST_F(Reader, PayloadUnitStartCompletesThePreviousFrameFirst)
{
    const Packet start1 = makePesStart(on(kVideoPid0), pes().pts(1000), 1);
    const Packet cont1 = makePacket(on(kVideoPid0), 2);
    const Packet start2 = makePesStart(on(kVideoPid0), pes().pts(4003), 3);
    EXPECT_EQ(feed({ start1, cont1, start2 }), 3);

    const auto frame = reader.getPacket(kVideoPid0, 0ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 1000u);
    EXPECT_EQ(frame->data.size(), 170u + 184u);
    EXPECT_EQ(frame->data.back(), cont1.back());
    // The second frame waits for the third's start.
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
    EXPECT_EQ(reader.demux().queueSize(kVideoPid0), 1u);
}

TEST_F(Reader, FramesOfAChunkAreQueuedWhenItIsUsedUp)
{
    const std::vector<uint8_t> bytes = concat(framesOf(kVideoPid0, 3));
    reader.deviceBuffer().feed(bytes.data(), bytes.size());
    // Steps 1 to 5: the third frame's start completed the second frame.
    // A consumer (on its own thread: this one is sorting the chunk) sees
    // nothing yet.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(reader.readStep(false));
    EXPECT_FALSE(std::async(std::launch::async, [&] { return reader.getPacket(kVideoPid0, 0ms); }).get());
    // The last packet of the chunk.
    ASSERT_TRUE(reader.readStep(false));
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 0ms));
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 0ms));
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
}

TEST_F(Reader, DumpPacketQueuesTheFrameAtOnce)
{
    for (const Packet& p : frameOf(kVideoPid0, 1000, 1)) {
        TsBuffer buffer = reader.demux().takeBuffer();
        std::copy(p.begin(), p.end(), buffer.data());
        reader.demux().push(std::move(buffer), kVideoQueueLimit);
    }
    reader.dumpPacket(kVideoPid0);
    const auto frame = reader.getPacket(kVideoPid0, 0ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 1000u);
}

TEST_F(Reader, RcPacketWithStartBitIsQueuedAsRcOnly)
{
    std::vector<Packet> packets = framesOf(kVideoPid0, 1);
    packets.push_back(makePacket(on(kRcPid).start(), 7));
    EXPECT_EQ(feed(packets), 3);
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
    EXPECT_EQ(reader.demux().queueSize(kVideoPid0), 2u);

    std::array<uint8_t, 188> out {};
    ASSERT_TRUE(reader.getRcPacket(out));
    EXPECT_EQ(out, packets.back());
    EXPECT_EQ(out[0], 0x47);
    EXPECT_EQ((out[1] & 0x1F) << 8 | out[2], 0x201);
}

TEST_F(Reader, GetRcPacketOnAnEmptyQueueLeavesTheOutputAlone)
{
    std::array<uint8_t, 188> out;
    out.fill(0x5A);
    EXPECT_FALSE(reader.getRcPacket(out));
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[187], 0x5A);
}

TEST_F(Reader, RcOnlyStepDropsVideo)
{
    const std::vector<uint8_t> bytes = concat({ makePesStart(on(kVideoPid0), pes().pts(1)), makePacket(on(kRcPid)) });
    reader.deviceBuffer().feed(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.readStep(true));
    EXPECT_TRUE(reader.readStep(true));
    EXPECT_EQ(reader.demux().queueSize(kVideoPid0), 0u);
    EXPECT_EQ(reader.demux().queueSize(kRcPid), 1u);
}

TEST_F(Reader, StepFailsOnLostSyncAndOnAShortRead)
{
    Packet unsynced = makePacket(on(kVideoPid0));
    unsynced[0] = 0x46;
    EXPECT_EQ(feed({ makePacket(on(kVideoPid0)), unsynced, makePacket(on(kVideoPid0)) }), 1);

    const std::vector<uint8_t> bytes(100, 0x47);
    reader.deviceBuffer().feed(bytes.data(), bytes.size());
    EXPECT_FALSE(reader.readStep(false));
}

struct QueueReset {
    const char* name;
    uint16_t pid;
    bool subscribe;
    bool accepted;

    friend void PrintTo(const QueueReset& c, std::ostream* os) { *os << c.name; }
};

class QueueResets : public Reader, public ::testing::WithParamInterface<QueueReset> { };

TEST_P(QueueResets, EmptyThePidsPacketAndFrameQueues)
{
    const QueueReset& c = GetParam();
    std::vector<Packet> packets = framesOf(kVideoPid1, 2);
    const auto video0 = framesOf(kVideoPid0, 2);
    packets.insert(packets.end(), video0.begin(), video0.end());
    packets.push_back(makePacket(on(kRcPid)));
    feed(packets);

    if (c.subscribe)
        EXPECT_EQ(reader.subscribe(c.pid), c.accepted);
    else
        reader.unsubscribe(c.pid);

    const bool video1Reset = c.pid == kVideoPid1;
    EXPECT_EQ(reader.demux().queueSize(kVideoPid1), video1Reset ? 0u : 2u);
    EXPECT_EQ(reader.getPacket(kVideoPid1, 0ms) == nullptr, video1Reset);
    EXPECT_EQ(reader.demux().queueSize(kRcPid), c.pid == kRcPid ? 0u : 1u);
    // Nothing else changes.
    EXPECT_EQ(reader.demux().queueSize(kVideoPid0), 2u);
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 0ms));
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueResets,
    ::testing::Values(QueueReset { "SubscribeVideo", kVideoPid1, true, true },
        QueueReset { "UnsubscribeVideo", kVideoPid1, false, true }, QueueReset { "SubscribeRc", kRcPid, true, true },
        QueueReset { "UnsubscribeRc", kRcPid, false, true }, QueueReset { "SubscribeOther", 0x100, true, false },
        QueueReset { "UnsubscribeOther", 0x100, false, false }),
    test::caseName<QueueReset>);

TEST_F(Reader, SubscribeCreatesTheFrameQueueOfAnyVideoPid)
{
    EXPECT_TRUE(reader.subscribe(0x141));
    feed(framesOf(0x141, 2));
    EXPECT_TRUE(reader.getPacket(0x141, 0ms));
}

TEST_F(Reader, SlowConsumerLosesTheOldestFramesAndSeesTheMark)
{
    // 34 starts complete 33 frames; the queue keeps the newest 32.
    feed(framesOf(kVideoPid0, 34));
    const auto first = reader.getPacket(kVideoPid0, 0ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pts, 1000u + 3003u);
    EXPECT_EQ(first->flags, ContentPacket::kFlagFramesDropped);
    for (int i = 1; i < 32; ++i) {
        const auto frame = reader.getPacket(kVideoPid0, 0ms);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->flags, 0u);
    }
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
}

TEST_F(Reader, ThirtyTwoQueuedFramesAreAllKept)
{
    feed(framesOf(kVideoPid0, 33));
    const auto first = reader.getPacket(kVideoPid0, 0ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pts, 1000u);
    EXPECT_EQ(first->flags, 0u);
}

TEST_F(Reader, GetPacketOnAPidWithoutFrameQueueDoesNotWait)
{
    // A wait would outlast the test's time limit.
    EXPECT_FALSE(reader.getPacket(0x121, 24h));
    EXPECT_FALSE(reader.getPacket(0x100, 24h));
}

TEST_F(Reader, GetPacketTimesOutOnAnEmptyQueue)
{
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 5ms));
}

// Runs the waiter on a thread of its own and produces until it returns
// (the waiter may not be waiting yet when the first frame comes).
template <typename Waiter, typename Producer> auto whileProducing(Waiter waiter, Producer produce)
{
    auto result = std::async(std::launch::async, waiter);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (result.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < giveUp)
        produce();
    return result.get();
}

// A waiter is woken by its own PID's frames only: a stream whose consumer
// is slow (its queue full and overflowing) sends the other's waiter nothing,
// and the other's frame still reaches it at once.
TEST_F(Reader, SlowConsumerOfOnePidNeitherWakesNorHoldsUpTheOther)
{
    auto waiter = std::async(std::launch::async, [&] { return reader.getPacket(kVideoPid0, 24h); });
    ASSERT_TRUE(test::eventually([&] { return reader.frameWaiters() == 1; }));
    feed(framesOf(kVideoPid1, 40));
    EXPECT_EQ(reader.wakeUps(kVideoPid0), 0u);
    EXPECT_EQ(reader.wakeUps(kVideoPid1), 0u);
    EXPECT_EQ(reader.frameWaiters(), 1u);

    std::vector<Packet> packets = frameOf(kVideoPid0, 1000, 1);
    packets.push_back(makePesStart(on(kVideoPid0), pes().pts(4003)));
    feed(packets);
    const auto frame = waiter.get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 1000u);
    EXPECT_EQ(reader.wakeUps(kVideoPid0), 1u);
    // The slow stream kept its newest frames meanwhile.
    const auto slow = reader.getPacket(kVideoPid1, 0ms);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->flags, ContentPacket::kFlagFramesDropped);
}

// A frame whose elementary stream begins with the NAL unit given (0x67 a
// sequence parameter set: a keyframe; 0x41 a slice of another picture).
std::vector<Packet> pictureOf(uint16_t pid, uint64_t pts, uint8_t nal, int continuations = 1)
{
    std::vector<Packet> packets = frameOf(pid, pts, 9, continuations);
    const uint8_t code[] = { 0x00, 0x00, 0x00, 0x01, nal };
    std::copy(std::begin(code), std::end(code), packets.front().begin() + 4 + 14);
    return packets;
}

// Until a consumer asks, a PID holds only its current group of pictures: a
// consumer that comes later starts at the newest keyframe. Once it has
// asked, frames are queued as they come.
TEST_F(Reader, UnaskedPidHoldsOnlyItsCurrentGroupOfPictures)
{
    std::vector<Packet> packets;
    uint64_t pts = 1000;
    const auto add = [&](uint8_t nal) {
        const auto frame = pictureOf(kVideoPid0, pts, nal);
        packets.insert(packets.end(), frame.begin(), frame.end());
        pts += 3003;
    };
    for (const uint8_t nal : { 0x67, 0x41, 0x41, 0x67, 0x41, 0x41, 0x41, 0x67 })
        add(nal);
    feed(packets);
    // The third keyframe waits for the next start; the second group is
    // held, from its keyframe on.
    for (int i = 3; i < 7; ++i) {
        const auto frame = reader.getPacket(kVideoPid0, 0ms);
        ASSERT_TRUE(frame) << i;
        EXPECT_EQ(frame->pts, 1000u + 3003u * static_cast<uint32_t>(i));
        EXPECT_EQ(frame->flags, 0u);
    }
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));

    packets.clear();
    for (const uint8_t nal : { 0x41, 0x67, 0x41 })
        add(nal);
    feed(packets);
    for (int i = 7; i < 10; ++i) {
        const auto frame = reader.getPacket(kVideoPid0, 0ms);
        ASSERT_TRUE(frame) << i;
        EXPECT_EQ(frame->pts, 1000u + 3003u * static_cast<uint32_t>(i));
    }
}

// The group an unasked PID holds is bound in bytes: past the bound its
// frames are dropped up to the next keyframe, and the first frame after the
// gap says so, also for a consumer that asked meanwhile.
TEST_F(Reader, UnaskedGroupIsHeldOnlyUpToItsBound)
{
    std::vector<Packet> packets;
    uint64_t pts = 1000;
    // About 18 KiB a frame: the bound is reached before the queue's count.
    const auto add = [&](uint8_t nal) {
        const auto frame = pictureOf(kVideoPid0, pts, nal, 99);
        packets.insert(packets.end(), frame.begin(), frame.end());
        pts += 3003;
    };
    constexpr int kFrames = 30;
    add(0x67);
    for (int i = 1; i < kFrames; ++i)
        add(0x41);
    add(0x41);
    feed(packets);
    std::size_t held = 0;
    std::size_t bytes = 0;
    std::size_t frameBytes = 0;
    while (const auto frame = reader.getPacket(kVideoPid0, 0ms)) {
        EXPECT_EQ(frame->pts, 1000u + 3003u * static_cast<uint32_t>(held)) << held;
        EXPECT_EQ(frame->flags, 0u) << held;
        bytes += frame->data.size();
        frameBytes = frame->data.size();
        ++held;
    }
    ASSERT_GT(held, 1u);
    EXPECT_LT(held, static_cast<std::size_t>(kFrames));
    EXPECT_LE(bytes, DevReader::kMaxUnaskedBytes);
    EXPECT_GT(bytes + frameBytes, DevReader::kMaxUnaskedBytes);

    packets.clear();
    const uint64_t keyframePts = pts + 3003;
    for (const uint8_t nal : { 0x41, 0x67, 0x41 })
        add(nal);
    feed(packets);
    const auto frame = reader.getPacket(kVideoPid0, 0ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, static_cast<uint32_t>(keyframePts));
    EXPECT_NE(frame->flags & ContentPacket::kFlagFramesDropped, 0u);
}

TEST_F(Reader, FrameOfItsPidEndsTheWaitWithTheFrame)
{
    std::vector<Packet> packets = framesOf(kVideoPid0, 1);
    const auto frame = whileProducing([&] { return reader.getPacket(kVideoPid0, 24h); }, [&] { feed(packets); });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 1000u);
}

TEST_F(Reader, NotifyEndsTheWaitEmptyHanded)
{
    const auto frame
        = whileProducing([&] { return reader.getPacket(kVideoPid0, 24h); }, [&] { reader.notifyFrameWaiters(); });
    EXPECT_FALSE(frame);
}

struct LongFrame {
    const char* name;
    // Full continuation packets after the start's 170 bytes.
    int continuations;
    bool kept;

    friend void PrintTo(const LongFrame& c, std::ostream* os) { *os << c.name; }
};

class LongFrames : public Reader, public ::testing::WithParamInterface<LongFrame> { };

// A frame is bound by its bytes, whatever its number of packets: up to the
// bound it arrives whole; beyond it it is lost, and the frame after it says
// so. The frames around it come through either way.
TEST_P(LongFrames, AreWholeUpToTheFrameBoundAndLostBeyondIt)
{
    const LongFrame& c = GetParam();
    // A consumer that keeps up: it takes each frame once it is complete.
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
    std::vector<std::vector<Packet>> frames { frameOf(kVideoPid0, 1000, 1),
        frameOf(kVideoPid0, 4003, 2, c.continuations), frameOf(kVideoPid0, 7006, 3),
        { makePesStart(on(kVideoPid0), pes().pts(10009)) } };

    const std::size_t longBytes = 170 + 184 * static_cast<std::size_t>(c.continuations);
    std::vector<std::shared_ptr<ContentPacket>> taken;
    for (const auto& packets : frames) {
        EXPECT_EQ(feed(packets), static_cast<int>(packets.size()));
        while (auto frame = reader.getPacket(kVideoPid0, 0ms))
            taken.push_back(std::move(frame));
    }
    std::vector<std::pair<uint32_t, std::size_t>> expected { { 1000u, 170u + 184u } };
    if (c.kept)
        expected.emplace_back(4003u, longBytes);
    expected.emplace_back(7006u, 170u + 184u);
    ASSERT_EQ(taken.size(), expected.size());
    for (std::size_t n = 0; n < taken.size(); ++n) {
        const auto& [pts, bytes] = expected[n];
        SCOPED_TRACE(pts);
        const auto& frame = taken[n];
        EXPECT_EQ(frame->pts, pts);
        ASSERT_EQ(frame->data.size(), bytes);
        if (pts == 4003u) {
            // Payload bytes in their places: a continuation's j-th is 2 + j.
            for (std::size_t i = 170; i < bytes; i += 4099)
                ASSERT_EQ(frame->data[i], static_cast<uint8_t>(2 + (i - 170) % 184)) << i;
        }
        EXPECT_EQ(frame->flags, pts == 7006u && !c.kept ? ContentPacket::kFlagFramesDropped : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongFrames,
    ::testing::Values(
        // Beyond 2048 packets, where a bound in packets used to cut frames.
        LongFrame { "OverTwoThousandPackets", 2100, true },
        // 170 + 45589 * 184 = 8388546 bytes, and one packet more: 8388730.
        LongFrame { "JustUnderTheFrameBound", 45589, true }, LongFrame { "JustOverTheFrameBound", 45590, false }),
    test::caseName<LongFrame>);

// A script of one PID's packets by their continuity counters: 'S' a
// frame's start, 'c' a continuation, 'n' one without payload, 'd' one with
// the discontinuity indicator, 'e' and 'E' a continuation and a start with
// the transport error indicator, '=' the packet before it once more.
struct Step {
    char kind;
    uint8_t counter;
};

uint64_t ptsOfFrame(int frame)
{
    return 1000 + 3003 * static_cast<uint64_t>(frame);
}

// A start that follows on anything: it carries the discontinuity indicator.
Packet startAnew(int frame)
{
    Packet p = makePesStart(on(kVideoPid0).adaptation(1), pes().pts(ptsOfFrame(frame)));
    p[5] = 0x80;
    return p;
}

std::vector<Packet> scripted(const std::vector<Step>& steps)
{
    std::vector<Packet> packets;
    int frame = 0;
    uint8_t mark = 0;
    for (const auto& [kind, counter] : steps) {
        Packet p {};
        switch (kind) {
        case 'S':
            p = makePesStart(on(kVideoPid0), pes().pts(ptsOfFrame(frame++)), ++mark);
            break;
        case 'c':
            p = makePacket(on(kVideoPid0), ++mark);
            break;
        case 'n':
            p = makePacket(on(kVideoPid0).noPayload());
            break;
        case 'd':
            p = makePacket(on(kVideoPid0).adaptation(1), ++mark);
            p[5] = 0x80;
            break;
        case 'e':
            p = makePacket(on(kVideoPid0).error(), ++mark);
            break;
        case 'E':
            p = makePesStart(on(kVideoPid0).error(), pes().pts(ptsOfFrame(frame++)), ++mark);
            break;
        default:
            p = packets.back();
            break;
        }
        if (kind != '=')
            p[3] = static_cast<uint8_t>((p[3] & 0xF0) | counter);
        packets.push_back(p);
    }
    // Completes the last frame.
    packets.push_back(startAnew(frame));
    return packets;
}

// A frame delivered: which of the script's, whether it is marked, and its
// size (0: not looked at).
struct Delivered {
    int frame;
    bool marked;
    std::size_t bytes = 0;
};

struct CounterCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<Delivered> delivered;

    friend void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }
};

// Payload bytes: a start after its 14-byte PES header, a continuation, one
// after a 1-byte adaptation field.
constexpr std::size_t kStartBytes = 170, kFull = 184, kAfterFlag = 182;

std::vector<CounterCase> counterCases()
{
    return {
        { "InOrder", { { 'S', 0 }, { 'c', 1 }, { 'c', 2 }, { 'S', 3 }, { 'c', 4 } },
            { { 0, false, kStartBytes + 2 * kFull }, { 1, false, kStartBytes + kFull } } },
        { "WrapFromFifteenToZero", { { 'S', 14 }, { 'c', 15 }, { 'c', 0 }, { 'S', 1 }, { 'c', 2 } },
            { { 0, false, kStartBytes + 2 * kFull }, { 1, false } } },
        { "GapInsideAFrame", { { 'S', 0 }, { 'c', 1 }, { 'c', 3 }, { 'S', 4 }, { 'c', 5 } }, { { 1, true } } },
        { "GapBeforeAStart", { { 'S', 0 }, { 'c', 1 }, { 'S', 3 }, { 'c', 4 } }, { { 1, true } } },
        { "DamagedPacket", { { 'S', 0 }, { 'c', 1 }, { 'e', 2 }, { 'c', 3 }, { 'S', 4 } }, { { 1, true } } },
        // A frame whose start was damaged is lost without a gap.
        { "DamagedStart", { { 'S', 0 }, { 'E', 1 }, { 'c', 2 }, { 'S', 3 } }, { { 0, false }, { 2, true } } },
        { "TwoLossesOneMark", { { 'S', 0 }, { 'c', 2 }, { 'S', 3 }, { 'c', 5 }, { 'S', 6 } }, { { 2, true } } },
        { "DuplicateIsDropped", { { 'S', 0 }, { 'c', 1 }, { '=', 0 }, { 'c', 2 }, { 'S', 3 } },
            { { 0, false, kStartBytes + 2 * kFull }, { 1, false } } },
        { "DuplicateStartIsDropped", { { 'S', 0 }, { 'c', 1 }, { 'S', 2 }, { '=', 0 }, { 'c', 3 } },
            { { 0, false, kStartBytes + kFull }, { 1, false, kStartBytes + kFull } } },
        // Sixteen packets lost give the same counter on other bytes.
        { "SameCounterOtherBytes", { { 'S', 0 }, { 'c', 1 }, { 'c', 1 }, { 'S', 2 } }, { { 1, true } } },
        { "DiscontinuityIndicatorAllowsAJump", { { 'S', 0 }, { 'c', 1 }, { 'd', 9 }, { 'c', 10 }, { 'S', 11 } },
            { { 0, false, kStartBytes + 2 * kFull + kAfterFlag }, { 1, false } } },
        { "WithoutPayloadTheCounterStays", { { 'S', 0 }, { 'c', 1 }, { 'n', 1 }, { 'c', 2 }, { 'S', 3 } },
            { { 0, false, kStartBytes + 2 * kFull }, { 1, false } } },
        // Where the stream was joined nothing was lost.
        { "JoinedInsideAFrame", { { 'c', 5 }, { 'c', 6 }, { 'S', 7 }, { 'c', 8 } }, { { 0, false } } },
    };
}

class Continuity : public Reader, public ::testing::WithParamInterface<CounterCase> { };

TEST_P(Continuity, OnlyWholeFramesAreDeliveredAndTheFrameAfterALossIsMarked)
{
    const CounterCase& c = GetParam();
    const std::vector<Packet> packets = scripted(c.steps);
    EXPECT_EQ(feed(packets, false), static_cast<int>(packets.size()));
    for (const Delivered& expected : c.delivered) {
        SCOPED_TRACE("frame " + std::to_string(expected.frame));
        const auto frame = reader.getPacket(kVideoPid0, 0ms);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pts, ptsOfFrame(expected.frame));
        EXPECT_EQ(frame->flags, expected.marked ? ContentPacket::kFlagFramesDropped : 0u);
        if (expected.bytes != 0) {
            EXPECT_EQ(frame->data.size(), expected.bytes);
        }
    }
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
}

INSTANTIATE_TEST_SUITE_P(Cases, Continuity, ::testing::ValuesIn(counterCases()), test::caseName<CounterCase>);

struct DamageCase {
    const char* name;
    int damaged;
    bool stops;

    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedPackets : public Reader, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedPackets, BeforeAFrameStopTheReaderBeyondFifty)
{
    const DamageCase& c = GetParam();
    std::vector<Packet> packets(static_cast<std::size_t>(c.damaged), makePacket(on(kVideoPid0).error()));
    const auto frames = framesOf(kVideoPid0, 3);
    packets.insert(packets.end(), frames.begin(), frames.end());
    // A reader that stops itself detaches and clears its buffer: the steps
    // after the first frame start find nothing to read.
    const int steps = feed(packets);
    EXPECT_EQ(steps, c.stops ? c.damaged + 1 : static_cast<int>(packets.size()));
    EXPECT_EQ(reader.getPacket(kVideoPid0, 0ms) != nullptr, !c.stops);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPackets,
    ::testing::Values(DamageCase { "Fifty", 50, false }, DamageCase { "FiftyOne", 51, true }),
    test::caseName<DamageCase>);

TEST(DevReader, StopOnAReaderNeverStartedOnlyDetachesAndClears)
{
    DevReader reader;
    const std::vector<uint8_t> bytes = concat({ makePacket(on(kRcPid)) });
    reader.deviceBuffer().feed(bytes.data(), bytes.size());
    reader.stop();
    EXPECT_EQ(reader.deviceBuffer().size(), 0u);
    EXPECT_FALSE(reader.isReading());
    reader.wait();
}

} // namespace
