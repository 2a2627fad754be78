#pragma once
// When a camera's link counts as bad: the thresholds of the episode rules,
// with the defaults of qvhost run. Times are in milliseconds.

#include <cstdint>

namespace qvhost {

struct LinkThresholds {
    // Offline: no frame of the camera for this long.
    int64_t offlineMs = 10'000;
    // Signal lost: the signal reads absent (or the camera gives no signal
    // figures at all) for this long.
    int64_t signalLostMs = 3'000;
    // Signal weak: strength or quality below these for weakMs. The plug-in
    // lets a transmitter go at strength 70 or below, so the default warns
    // before that.
    int weakStrength = 80;
    int weakQuality = 60;
    int64_t weakMs = 10'000;
    // Lossy link: at least this many drop marks within the last minute.
    int lossyDropsPerMinute = 10;
    // An episode other than offline ends once its condition has been clear
    // for this long; a figure must then stand this far above its weak
    // threshold.
    int64_t settleMs = 10'000;
    int weakMargin = 5;
};

} // namespace qvhost
