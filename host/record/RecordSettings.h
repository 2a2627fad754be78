#pragma once
// How qvhost run records every encoder.

#include <chrono>

#include "host/stream/RecordingPause.h"

namespace qvhost {

class Retention;
class SegmentHistory;

struct RecordSettings {
    enum class Mode {
        Mp4, // timed fragmented MP4 segments, DIR/<camera>/<encoder>/<UTC start>.mp4
        H264, // one raw Annex B file per encoder and run, DIR/<camera>-<encoder>.h264
        Off,
    };
    Mode mode = Mode::Mp4;
    std::chrono::seconds segment { 300 };
    Retention* retention = nullptr; // null: recordings are kept
    // Told when an encoder's recording pauses for a write that failed and
    // when it resumes, on the encoder's thread (both modes).
    RecordingPause::Listener onPause = {};
    SegmentHistory* history = nullptr; // told of every segment (for the clips' pre-roll)
};

} // namespace qvhost
