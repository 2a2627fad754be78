/*
 * Checks the register that gives a transmitter to at most one receiver: lock takes the receiver
 * first and the transmitter second, isLocked answers with the holder or -1, and unlock needs the
 * transmitter alone.
 */
#include <gtest/gtest.h>

#include "receiver/RxSyncManager.h"

namespace {

TEST(RxSyncManager, OneReceiverPerTransmitter)
{
    ite::RxSyncManager locks;
    EXPECT_TRUE(locks.lock(1, 7));
    EXPECT_FALSE(locks.lock(2, 7));
    EXPECT_FALSE(locks.lock(1, 7)); // even the holder cannot take it twice
    EXPECT_EQ(locks.isLocked(7), 1);
    EXPECT_TRUE(locks.lock(1, 8)); // one receiver may hold several
    EXPECT_TRUE(locks.unlock(7));
    EXPECT_EQ(locks.isLocked(7), -1);
    EXPECT_TRUE(locks.lock(2, 7));
    EXPECT_EQ(locks.isLocked(7), 2);
    EXPECT_EQ(locks.isLocked(8), 1);
}

TEST(RxSyncManager, UnlockOfAnUnlockedTransmitterChangesNothing)
{
    ite::RxSyncManager locks;
    EXPECT_TRUE(locks.lock(3, 7));
    EXPECT_FALSE(locks.unlock(9));
    EXPECT_EQ(locks.isLocked(7), 3);
    EXPECT_TRUE(locks.unlock(7));
    // Transmitter 7 was freed one line earlier, so this unlock finds no holder.
    EXPECT_FALSE(locks.unlock(7));
}

} // namespace
