/*
 * Checks that a hint, held per receiver and transmitter, is spent by its first use on the matching
 * channel and not before.
 */
#include <gtest/gtest.h>

#include "receiver/RxHintManager.h"

namespace {

TEST(RxHintManager, AHintIsUsedOnceOnItsOwnChannel)
{
    ite::RxHintManager hints;
    hints.addHint(1, 7, 4);
    EXPECT_FALSE(hints.useHint(1, 7, 5)); // another channel
    EXPECT_FALSE(hints.useHint(2, 7, 4)); // another receiver
    // Passes only if the two misses above left the hint unspent.
    EXPECT_TRUE(hints.useHint(1, 7, 4));
    EXPECT_FALSE(hints.useHint(1, 7, 4));
}

TEST(RxHintManager, ReAddingMovesTheHintButKeepsItUsed)
{
    ite::RxHintManager hints;
    hints.addHint(1, 7, 4);
    hints.addHint(1, 8, 2);
    EXPECT_TRUE(hints.useHint(1, 7, 4));
    hints.addHint(1, 7, 5);
    // The channel matches now, so only the used mark kept from channel 4 refuses it.
    EXPECT_FALSE(hints.useHint(1, 7, 5));

    const auto list = hints.getHintsByRx(1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].txID, 7);
    EXPECT_EQ(list[0].channel, 5);
    EXPECT_TRUE(list[0].used);
    EXPECT_EQ(list[1].txID, 8);
    EXPECT_EQ(list[1].channel, 2);
    EXPECT_FALSE(list[1].used);
}

TEST(RxHintManager, ReceiverWithoutHints)
{
    ite::RxHintManager hints;
    EXPECT_TRUE(hints.getHintsByRx(3).empty());
    EXPECT_FALSE(hints.useHint(3, 7, 0));
    // The failed use must not have created an entry.
    EXPECT_TRUE(hints.getHintsByRx(3).empty());
}

} // namespace
