// The identity hold: which frames it keeps back after a break in the stream,
// and how an RC packet, or none, ends the hold.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ts/FrameHold.h"

namespace {

using namespace std::chrono_literals;
using ite::ContentPacket;
using ite::FrameHold;
using Time = FrameHold::Time;

constexpr uint16_t kVideo0 = 0x111, kVideo1 = 0x131;
constexpr uint32_t kFrameTicks = 3600; // 25 frames a second
constexpr auto kFrameTime = 40ms;
constexpr std::chrono::milliseconds kBound = 1500ms;
const std::vector<uint8_t> kSpsA { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E }, kSpsB { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x28 };
const std::vector<uint8_t> kSlice { 0, 0, 1, 0x41, 0x9A };

// One frame of a PID as the stream brings it.
struct Arrival {
    uint16_t pid = kVideo0;
    uint32_t pts = 0;
    Time at {};
    uint32_t flags = 0;
    const std::vector<uint8_t>* sps = nullptr;
};

// A clean stream of both PIDs, a frame each per frame time, keyframes with
// the first sequence set every tenth frame.
std::vector<Arrival> clean(int frames, Time start, uint32_t pts = 900000)
{
    std::vector<Arrival> out;
    for (int i = 0; i < frames; ++i) {
        for (const uint16_t pid : { kVideo0, kVideo1 }) {
            Arrival a;
            a.pid = pid;
            a.pts = pts + static_cast<uint32_t>(i) * kFrameTicks;
            a.at = start + i * kFrameTime;
            a.sps = i % 10 == 0 ? &kSpsA : nullptr;
            out.push_back(a);
        }
    }
    return out;
}

class FrameHoldTest : public testing::Test {
protected:
    FrameHoldTest() { hold.setBound(kBound); }

    // A new hold, nothing offered yet: the next case of a table.
    void restart()
    {
        hold = FrameHold();
        hold.setBound(kBound);
        out.clear();
        offered = 0;
        served = 0;
        foreign = false;
    }

    // Offers the frame after settling what is due, as the reader does; the
    // frames let go are collected in order.
    bool offer(const Arrival& a)
    {
        settle(a.at);
        auto frame = std::make_shared<ContentPacket>();
        if (a.sps)
            frame->data.insert(frame->data.end(), a.sps->begin(), a.sps->end());
        frame->data.insert(frame->data.end(), kSlice.begin(), kSlice.end());
        frame->data.push_back(static_cast<uint8_t>(offered++));
        frame->pts = a.pts;
        frame->flags = a.flags;
        const auto raw = frame.get();
        if (hold.keep(a.pid, frame, a.at, served))
            return true;
        out.emplace_back(a.pid, raw->data.back());
        return false;
    }
    // Offers them all; how many were kept.
    int offerAll(const std::vector<Arrival>& arrivals)
    {
        int kept = 0;
        for (const Arrival& a : arrivals)
            kept += offer(a);
        return kept;
    }
    FrameHold::Outcome settle(Time now)
    {
        FrameHold::Released released;
        const FrameHold::Outcome outcome = hold.settle(now, served, foreign, released);
        for (const auto& [pid, frame] : released)
            out.emplace_back(pid, frame->data.back());
        return outcome;
    }
    // The numbers of the frames handed on, in order.
    std::vector<int> numbers() const
    {
        std::vector<int> n;
        for (const auto& [pid, number] : out)
            n.push_back(number);
        return n;
    }

    FrameHold hold;
    uint64_t served = 0;
    bool foreign = false;
    int offered = 0;
    std::vector<std::pair<uint16_t, int>> out;
    const Time start = Time {} + 1000s;
};

TEST_F(FrameHoldTest, ACleanStreamIsNeverHeld)
{
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
    };
    std::vector<Case> cases;
    cases.push_back({ "steady", clean(60, start) });
    {
        // A read stall: frames come late, then in a burst.
        auto arrivals = clean(40, start);
        for (std::size_t i = 20; i < arrivals.size(); ++i)
            arrivals[i].at = std::max(arrivals[i].at, start + 20 * kFrameTime + 600ms);
        cases.push_back({ "a stall and the burst after it", arrivals });
    }
    {
        // Two seconds without a signal, then the stream as it went on.
        auto arrivals = clean(20, start);
        auto after = clean(20, start + 20 * kFrameTime + 2s, 900000 + 20 * kFrameTicks + 180000);
        arrivals.insert(arrivals.end(), after.begin(), after.end());
        cases.push_back({ "a gap its PTS accounts for", arrivals });
    }
    {
        // Out of order by three frames (B-frames).
        auto arrivals = clean(30, start);
        for (std::size_t i = 2; i + 6 < arrivals.size(); i += 8)
            std::swap(arrivals[i].pts, arrivals[i + 6].pts);
        cases.push_back({ "frames out of order", arrivals });
    }
    {
        // A PTS wrap is one tick.
        cases.push_back({ "the PTS wrapping", clean(30, start, 0xFFFFFFFF - 10 * kFrameTicks) });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        EXPECT_EQ(offerAll(c.arrivals), 0);
        EXPECT_FALSE(hold.holding());
        EXPECT_EQ(out.size(), c.arrivals.size());
    }
}

// After a clean stretch of 20 frames a PID, a break, then more frames of
// both PIDs until an RC packet decides, or none does.
TEST_F(FrameHoldTest, ABreakHoldsEveryPidUntilAnRcPacketSaysWhoseTheFramesAre)
{
    struct Case {
        const char* what;
        // Changes frame 40 (PID 0x111 of the 21st pair) into a break.
        void (*breakOf)(Arrival&);
        // What ends the hold.
        enum { Served, Foreign, Nothing } verdict;
    };
    const Case cases[] = {
        { "frames lost, the served transmitter's RC", [](Arrival& a) { a.flags = ContentPacket::kFlagFramesDropped; },
            Case::Served },
        { "frames lost, another transmitter's RC", [](Arrival& a) { a.flags = ContentPacket::kFlagFramesDropped; },
            Case::Foreign },
        { "frames lost, no RC", [](Arrival& a) { a.flags = ContentPacket::kFlagFramesDropped; }, Case::Nothing },
        { "PTS ahead of arrival", [](Arrival& a) { a.pts += 90000; }, Case::Served },
        { "PTS back", [](Arrival& a) { a.pts -= 90000; }, Case::Foreign },
        { "other parameter sets", [](Arrival& a) { a.sps = &kSpsB; }, Case::Nothing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        served = 3;
        auto arrivals = clean(30, start);
        arrivals[40].sps = &kSpsA;
        c.breakOf(arrivals[40]);
        // The PTS goes on from the break.
        if (arrivals[40].pts != clean(30, start)[40].pts) {
            const uint32_t shift = arrivals[40].pts - clean(30, start)[40].pts;
            for (std::size_t i = 41; i < arrivals.size(); ++i)
                arrivals[i].pts += shift;
        }
        // An RC packet of the served transmitter heard in the same chunk as
        // the break says nothing about the frames after it.
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            if (i == 40)
                ++served;
            EXPECT_EQ(offer(arrivals[i]), i >= 40) << "frame " << i;
        }
        EXPECT_TRUE(hold.holding());
        EXPECT_EQ(hold.held(), 20u);
        const Time last = arrivals.back().at;
        EXPECT_EQ(settle(last + 1ms), FrameHold::Outcome::Waiting);
        EXPECT_EQ(out.size(), 40u);

        std::vector<int> expected(40);
        for (int i = 0; i < 40; ++i)
            expected[static_cast<std::size_t>(i)] = i;
        switch (c.verdict) {
        case Case::Served:
            ++served;
            EXPECT_EQ(settle(last + 2ms), FrameHold::Outcome::Released);
            break;
        case Case::Foreign:
            foreign = true;
            EXPECT_EQ(settle(last + 2ms), FrameHold::Outcome::Dropped);
            break;
        case Case::Nothing:
            EXPECT_EQ(settle(arrivals[40].at + 1499ms), FrameHold::Outcome::Waiting);
            EXPECT_EQ(settle(arrivals[40].at + 1500ms), FrameHold::Outcome::Released);
            break;
        }
        if (c.verdict != Case::Foreign) {
            // Each PID's frames in order after those handed on before.
            for (int i = 40; i < 60; i += 2)
                expected.push_back(i);
            for (int i = 41; i < 60; i += 2)
                expected.push_back(i);
        }
        EXPECT_EQ(numbers(), expected);
        EXPECT_FALSE(hold.holding());
        EXPECT_EQ(hold.held(), 0u);
        // The stream goes on unheld.
        Arrival next = arrivals.back();
        next.at += kFrameTime;
        next.pts += kFrameTicks;
        EXPECT_FALSE(offer(next));
    }
}

TEST_F(FrameHoldTest, HoldsNothingWithoutABoundAndForgetsAPidThatStartsAgain)
{
    auto arrivals = clean(10, start);
    arrivals[10].flags = ContentPacket::kFlagFramesDropped;
    hold.setBound(0ms);
    EXPECT_EQ(offerAll(arrivals), 0);

    hold.setBound(kBound);
    hold.reset();
    auto again = clean(10, start + 1s);
    again[10].flags = ContentPacket::kFlagFramesDropped;
    EXPECT_EQ(offerAll(again), 10);
    // Both PIDs start again (subscribed anew): nothing of theirs is left.
    hold.reset(kVideo0);
    EXPECT_TRUE(hold.holding());
    hold.reset(kVideo1);
    EXPECT_FALSE(hold.holding());
    EXPECT_EQ(hold.held(), 0u);
    // The first frame after is taken as it comes, whatever it carries.
    Arrival first;
    first.pts = 5;
    first.at = start + 3s;
    first.flags = ContentPacket::kFlagFramesDropped;
    EXPECT_FALSE(offer(first));
}

} // namespace
