/*
 * Checks conversion between numbers and text: str2num skips leading blanks, stops at the first
 * non-digit and gives 0 when it reads nothing.
 */
#include <string>

#include <gtest/gtest.h>

#include "receiver/NumberText.h"

namespace {

TEST(NumberText, Num2Str)
{
    EXPECT_EQ(ite::num2str(0), "0");
    EXPECT_EQ(ite::num2str(466), "466");
    // The largest 32-bit value; one more is the overflow case below.
    EXPECT_EQ(ite::num2str(4294967295u), "4294967295");
}

TEST(NumberText, Str2NumTable)
{
    const struct {
        std::string text;
        unsigned int value;
    } cases[] = {
        { "466", 466 }, { "  \t466", 466 }, { "466abc", 466 }, { "3,466,189000", 3 }, { "abc", 0 }, { "", 0 },
        { "4294967296", 0 }, // out of range: nothing read
    };
    for (auto c : cases)
        EXPECT_EQ(ite::str2num(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
