#include "tools/it930x-tool/SignalBar.h"

#include <gtest/gtest.h>

namespace {

using ite::tool::SignalBar;

TEST(SignalBar, FillsAShareOfTwentyRoundedToTheNearest)
{
    const struct {
        unsigned int value;
        const char* bar;
    } cases[] = {
        { 0, "[--------------------]" },
        { 2, "[--------------------]" },
        { 3, "[#-------------------]" },
        { 50, "[##########----------]" },
        { 97, "[###################-]" },
        { 100, "[####################]" },
        { 255, "[####################]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignalBar::bar(c.value), c.bar) << c.value;
}

} // namespace
