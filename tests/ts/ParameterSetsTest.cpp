// Which frames bring other parameter sets than the stream's last ones.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ts/ParameterSets.h"

namespace {

using ite::ParameterSets;
using Bytes = std::vector<uint8_t>;

const Bytes kSpsA { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E, 0x95 };
const Bytes kSpsB { 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x28, 0x95 };
const Bytes kPpsA { 0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80 };
const Bytes kPpsB { 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80 };
const Bytes kAud { 0, 0, 0, 1, 0x09, 0xF0 };
const Bytes kIdr { 0, 0, 1, 0x65, 0x88, 0x84, 0x00 };
const Bytes kSlice { 0, 0, 1, 0x41, 0x9A, 0x02 };

Bytes frame(std::initializer_list<Bytes> units)
{
    Bytes out;
    for (const Bytes& unit : units)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(ParameterSets, AFrameChangesThemOnlyWhenItsSetsDifferFromTheLastOnes)
{
    struct Step {
        const char* what;
        Bytes frame;
        bool changed;
    };
    const std::vector<Step> steps {
        { "first sets", frame({ kAud, kSpsA, kPpsA, kIdr }), false },
        { "a frame without sets", frame({ kAud, kSlice }), false },
        { "the same sets again", frame({ kSpsA, kPpsA, kIdr }), false },
        // Bytes after the first slice are not sets, whatever they look like.
        { "sets behind a slice", frame({ kSlice, kSpsB, kPpsB }), false },
        { "another picture set", frame({ kSpsA, kPpsB, kIdr }), true },
        { "another sequence set", frame({ kSpsB, kPpsB, kIdr }), true },
        { "the new ones again", frame({ kAud, kSpsB, kPpsB, kIdr }), false },
        { "nothing", {}, false },
    };
    ParameterSets sets;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(sets.update(step.frame.data(), step.frame.size()), step.changed);
    }
    sets.reset();
    const Bytes first = frame({ kSpsA, kPpsA, kIdr });
    EXPECT_FALSE(sets.update(first.data(), first.size()));
}

} // namespace
