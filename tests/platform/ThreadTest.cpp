/*
 * Checks that the thread wrapper runs its callable, hands its thread over on move assignment,
 * joins on destruction and can be told to refuse a start.
 */
#include <atomic>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace {

TEST(Thread, StartsFromCallableAndJoins)
{
    std::atomic<int> ran { 0 };
    qv::utils::thread t([&] { ran = 1; });
    EXPECT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(ran, 1);
}

TEST(Thread, MoveAssignmentTransfersTheThread)
{
    std::atomic<int> ran { 0 };
    qv::utils::thread target;
    EXPECT_FALSE(target.joinable());
    target = qv::utils::thread([&] { ran = 2; });
    EXPECT_TRUE(target.joinable());
    target.join();
    EXPECT_EQ(ran, 2);
}

TEST(Thread, DestructorJoinsARunningThread)
{
    std::atomic<bool> finished { false };
    {
        qv::utils::thread t([&] { finished = true; });
    }
    // No explicit join came before this, so the flag is certain to be set only because the
    // destructor waited.
    EXPECT_TRUE(finished);
}

TEST(Thread, AStartATestRefusesThrowsAsTheSystemWould)
{
    qv::utils::thread::failNextStarts(1);
    // This start uses up the single refusal, so the next thread runs normally.
    EXPECT_THROW(qv::utils::thread([] {}), std::system_error);
    bool ran = false;
    qv::utils::thread([&] { ran = true; }).join();
    EXPECT_TRUE(ran);
}

} // namespace
