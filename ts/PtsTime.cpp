#include "ts/PtsTime.h"

#include <algorithm>
#include <chrono>

#include "platform/Clock.h"

namespace ite {

namespace {

constexpr int kPtsFrequency = 90000;
// The longest step of PTS that is no break, in microseconds.
constexpr int64_t kMaxStepUs = PtsToClockMapper::kMaxPtsStep * 1000000 / kPtsFrequency;

int64_t nowUs()
{
    const auto now = Clock::get().systemNow().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

int64_t ptsStep(int32_t pts, int32_t previous)
{
    return static_cast<int32_t>(static_cast<uint32_t>(pts) - static_cast<uint32_t>(previous));
}

} // namespace

PtsTime::PtsTime()
    : mapper_(kPtsFrequency, &syncData_, -1)
{
}

int64_t PtsTime::anchor(int pts, int64_t decodeUs, int64_t leadUs)
{
    // The mapper adds the shift to the local time it is given.
    mapper_.updateTimeMapping(pts, decodeUs + leadUs - syncData_.localToSourceTimeShift());
    lateSince_.reset();
    return mapper_.getTimestamp(pts);
}

int64_t PtsTime::timestamp(uint32_t pts, uint32_t decodeLead)
{
    const int ticks = static_cast<int>(pts);
    const int64_t leadUs
        = decodeLead <= PtsToClockMapper::kMaxPtsStep ? static_cast<int64_t>(decodeLead) * 1000000 / kPtsFrequency : 0;
    const bool jump = started_ && std::abs(ptsStep(ticks, lastPts_)) > PtsToClockMapper::kMaxPtsStep;
    const int64_t mapped = mapper_.getTimestamp(ticks);
    // Times are compared where the mapper gives them, past the shift.
    const int64_t shift = syncData_.localToSourceTimeShift();
    const int64_t now = nowUs() + shift;
    const int64_t decode = mapped - leadUs;

    std::optional<int64_t> placed;
    if (!started_) {
        placed = nowUs() + shift;
    } else if (jump || decode <= lastDecode_) {
        // Presented after every frame of the old run, and decoded after its
        // last: the frames of a new programme are shown after the old one's.
        const int64_t after = std::max(lastDecode_ + interval_, latestPresented_ + interval_ - leadUs);
        placed = std::max(nowUs() + shift, after);
    } else if (decode - now > maxDrift_) {
        placed = std::max(nowUs() + shift, lastDecode_ + interval_ / 2);
    } else if (now - decode > maxDrift_) {
        if (!lateSince_)
            lateSince_ = now;
        else if (now - *lateSince_ >= kLateHoldUs)
            placed = nowUs() + shift;
    } else {
        lateSince_.reset();
    }

    const int64_t t = placed ? anchor(ticks, *placed, leadUs) : mapped;
    const int64_t decoded = t - leadUs;
    // Only a frame the PTS placed shows the frame interval.
    if (!placed && decoded - lastDecode_ <= kMaxStepUs)
        interval_ = decoded - lastDecode_;
    started_ = true;
    lastPts_ = ticks;
    lastDecode_ = decoded;
    latestPresented_ = std::max(latestPresented_, t);
    return t;
}

} // namespace ite
