// What the link records count of the delivered frames: frames per encoder,
// bytes and keyframes of the main one, drop marks of both, reset at each
// take.

#include <vector>

#include <gtest/gtest.h>

#include "host/health/FrameCounter.h"

namespace {

using qvhost::DeliveredFrame;
using qvhost::FrameCounter;

const std::vector<uint8_t> kIdrAfterParameterSets
    = { 0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce, 0, 0, 0, 1, 0x65, 0x88, 0x84 };
const std::vector<uint8_t> kPredicted = { 0, 0, 0, 1, 0x09, 0x30, 0, 0, 0, 1, 0x41, 0x9a, 0x02 };
// A predicted slice first: what follows it is not looked at.
const std::vector<uint8_t> kPredictedThenIdrType = { 0, 0, 1, 0x01, 0x9a, 0, 0, 1, 0x65, 0x88 };
const std::vector<uint8_t> kNoStartCode = { 0x65, 0x88, 0x84 };

TEST(FrameCounter, CountsFramesBytesKeyframesAndDropMarksUntilTaken)
{
    FrameCounter counter;
    const std::string camera = "466";
    const auto deliver = [&](int encoder, const std::vector<uint8_t>& data, bool afterGap = false) {
        counter.frame(DeliveredFrame { camera, encoder, data.data(), data.size(), 0, afterGap, {} });
    };
    deliver(0, kIdrAfterParameterSets);
    deliver(0, kPredicted, true);
    deliver(0, kPredictedThenIdrType);
    deliver(0, kNoStartCode);
    deliver(1, kIdrAfterParameterSets, true);
    deliver(1, kPredicted);
    const FrameCounter::Counts counts = counter.take("466");
    EXPECT_EQ(counts.frames[0], 4u);
    EXPECT_EQ(counts.frames[1], 2u);
    EXPECT_EQ(counts.bytes,
        kIdrAfterParameterSets.size() + kPredicted.size() + kPredictedThenIdrType.size() + kNoStartCode.size());
    EXPECT_EQ(counts.keyframes, 1u);
    EXPECT_EQ(counts.dropMarks, 2u);
    const FrameCounter::Counts again = counter.take("466");
    EXPECT_EQ(again.frames[0] + again.frames[1] + again.keyframes + again.dropMarks, 0u);
    EXPECT_EQ(counter.take("999").frames[0], 0u);
}

} // namespace
