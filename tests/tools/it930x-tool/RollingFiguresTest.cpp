#include "tools/it930x-tool/RollingFigures.h"

#include <gtest/gtest.h>

namespace {

using ite::tool::RollingFigures;
using Signal = ite::tool::ToolReceiver::Signal;

TEST(RollingFigures, AreOverTheLastSamplesOfTheWindow)
{
    RollingFigures figures(3);
    EXPECT_EQ(figures.samples(), 0u);
    EXPECT_EQ(figures.strength().max, 0u);
    EXPECT_EQ(figures.presentShare(), 0);
    const struct {
        Signal sample;
        std::size_t samples;
        RollingFigures::Range strength;
        RollingFigures::Range quality;
        double presentShare;
    } steps[] = {
        { { true, true, 90, 100 }, 1, { 90, 90, 90 }, { 100, 100, 100 }, 1 },
        { { true, true, 60, 80 }, 2, { 60, 75, 90 }, { 80, 90, 100 }, 1 },
        { { false, false, 0, 0 }, 3, { 0, 50, 90 }, { 0, 60, 100 }, 2.0 / 3 },
        // The first sample leaves the window.
        { { true, true, 30, 40 }, 3, { 0, 30, 60 }, { 0, 40, 80 }, 2.0 / 3 },
        { { true, true, 30, 40 }, 3, { 0, 20, 30 }, { 0, 80.0 / 3, 40 }, 2.0 / 3 },
        { { true, true, 30, 40 }, 3, { 30, 30, 30 }, { 40, 40, 40 }, 1 },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        figures.add(steps[i].sample);
        EXPECT_EQ(figures.samples(), steps[i].samples);
        EXPECT_EQ(figures.strength().min, steps[i].strength.min);
        EXPECT_DOUBLE_EQ(figures.strength().mean, steps[i].strength.mean);
        EXPECT_EQ(figures.strength().max, steps[i].strength.max);
        EXPECT_EQ(figures.quality().min, steps[i].quality.min);
        EXPECT_DOUBLE_EQ(figures.quality().mean, steps[i].quality.mean);
        EXPECT_EQ(figures.quality().max, steps[i].quality.max);
        EXPECT_DOUBLE_EQ(figures.presentShare(), steps[i].presentShare);
    }
}

TEST(RollingFigures, AWindowOfNoneKeepsOne)
{
    RollingFigures figures(0);
    figures.add({ true, true, 10, 10 });
    figures.add({ true, true, 20, 20 });
    EXPECT_EQ(figures.samples(), 1u);
    EXPECT_EQ(figures.strength().min, 20u);
}

} // namespace
