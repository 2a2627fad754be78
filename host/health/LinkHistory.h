#pragma once
// The last 24 hours of one camera's link at a fixed cost: one bucket per
// minute in a ring of 1440, each with the minimum, mean and maximum of the
// signal's strength and quality and the sums of frames, bytes, keyframes
// and drop marks of the samples that fell into it (kBytes per camera).

#include <array>
#include <cstdint>
#include <vector>

#include "host/health/LinkSample.h"

namespace qvhost {

class LinkHistory {
public:
    struct Bucket {
        uint32_t minute = 0; // minutes since the Unix epoch; 0: empty
        uint32_t frames = 0; // of the main encoder
        uint32_t bytes = 0; // of the main encoder, saturating
        uint32_t dropMarks = 0;
        uint32_t strengthSum = 0;
        uint32_t qualitySum = 0;
        uint16_t keyframes = 0; // of the main encoder
        uint16_t samples = 0; // every sample of the minute
        uint16_t signalSamples = 0; // those with strength and quality
        uint16_t presentSamples = 0; // those that read a signal present
        uint8_t strengthMin = 0;
        uint8_t strengthMax = 0;
        uint8_t qualityMin = 0;
        uint8_t qualityMax = 0;
    };
    static constexpr int kMinutes = 24 * 60;
    static constexpr std::size_t kBytes = kMinutes * sizeof(Bucket);

    void add(const LinkSample& sample);
    // Puts a bucket back (from the history file); one older than the one in
    // its slot is dropped.
    void put(const Bucket& bucket);
    // The buckets of the minutes from fromMs to toMs that hold samples,
    // oldest first.
    std::vector<Bucket> range(int64_t fromMs, int64_t toMs) const;
    // Every bucket that holds samples, oldest first.
    std::vector<Bucket> all() const;

private:
    std::array<Bucket, kMinutes> ring_ {};
};

} // namespace qvhost
