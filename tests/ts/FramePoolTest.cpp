#include <gtest/gtest.h>

#include "ts/FramePool.h"

namespace {

using ite::ContentPacket;
using ite::FramePool;

TEST(FramePool, ReusesAFrameOnlyWhenNobodyHoldsIt)
{
    FramePool pool;
    auto first = pool.take();
    ContentPacket* const address = first.get();
    auto second = pool.take();
    EXPECT_NE(second.get(), address);

    second.reset();
    first->flags = ContentPacket::kFlagFramesDropped;
    first->started = true;
    first->transportErrors = 3;
    first->pts = 9;
    first->timestamp = 7;
    first.reset();
    // Both are free again: the lowest comes first.
    auto again = pool.take();
    const ContentPacket* reused = again.get();
    ASSERT_EQ(reused, address);
    EXPECT_FALSE(reused->started);
    EXPECT_EQ(reused->transportErrors, 0);
    EXPECT_EQ(reused->flags, 0u);
    EXPECT_EQ(reused->pts, 0u);
    EXPECT_EQ(reused->timestamp, 0);
}

TEST(FramePool, KeepsAtMostItsCapacity)
{
    FramePool pool;
    std::vector<std::shared_ptr<ContentPacket>> held;
    for (std::size_t i = 0; i < FramePool::kCapacity + 5; ++i)
        held.push_back(pool.take());
    EXPECT_EQ(pool.size(), FramePool::kCapacity);
    // Frames beyond it are the consumers' alone.
    EXPECT_EQ(held.back().use_count(), 1);
}

TEST(FramePool, HugeFramesGiveTheirRoomBack)
{
    FramePool pool;
    auto frame = pool.take();
    ContentPacket* const address = frame.get();
    frame->data.resize(FramePool::kMaxKeptBytes + 1);
    frame.reset();
    frame = pool.take();
    ASSERT_EQ(frame.get(), address);
    EXPECT_LE(frame->data.capacity(), ContentPacket::kReservedBytes);
}

TEST(FramePool, FreesWhatABurstAddedOnceAPeriodPassesWithoutIt)
{
    FramePool pool;
    // A consumer that paused: a full queue of frames out at once.
    std::vector<std::shared_ptr<ContentPacket>> burst;
    for (int i = 0; i < 40; ++i)
        burst.push_back(pool.take());
    // One frame is still held when the consumer catches up; it keeps its
    // place, and with it the frames before it.
    std::shared_ptr<ContentPacket> held = burst[9];
    burst.clear();
    ASSERT_EQ(pool.size(), 40u);

    // Then a steady stream, two frames out at a time. While the burst's
    // period is remembered its frames stay; once it is forgotten, those
    // beyond the held one go.
    std::shared_ptr<ContentPacket> previous;
    const auto stream = [&](std::size_t periods) {
        for (std::size_t i = 0; i < periods * FramePool::kPeriod; ++i) {
            auto frame = pool.take();
            EXPECT_NE(frame, held);
            previous = std::move(frame);
        }
    };
    stream(FramePool::kPeriodsRemembered);
    EXPECT_EQ(pool.size(), 40u);
    stream(1);
    EXPECT_EQ(pool.size(), 10u);

    held.reset();
    for (std::size_t i = 0; i < FramePool::kPeriod; ++i)
        previous = pool.take();
    EXPECT_EQ(pool.size(), 2u);
}

} // namespace
