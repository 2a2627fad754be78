#pragma once
// Records one encoder as timed MP4 segments: each starts at a keyframe with
// its parameter sets, takes a fragment per group of pictures (at most
// kMaxFragment) and ends at the first keyframe after the segment length, or
// where the timestamps step back or jump ahead. Frames before the first
// keyframe, and after a drop mark or a hole in the timestamps until the next
// keyframe, are not written.
// A segment also ends at a keyframe once it is as large as retention bounds
// the segments being written. A write that fails pauses the recording (one
// line, and the pause listener) and it resumes at a keyframe once a new
// segment can be written: at once when retention made room, else tried every
// kRetryPeriod. A stream that stops for longer than kSilence loses the whole
// time it is silent, counted while it lasts.
// Called on the encoder's thread; figures() from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/record/DecodeTimeline.h"
#include "host/record/Mp4Segment.h"
#include "host/stream/FrameSink.h"
#include "host/stream/RecordingPause.h"
#include "host/stream/TimestampGap.h"
#include "platform/Mutex.h"

namespace qvhost {

class Retention;
class SegmentHistory;

class SegmentRecorder {
public:
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    using WallNow = std::function<std::chrono::system_clock::time_point()>;

    struct Options {
        std::string folder; // DIR/<camera>/<encoder>
        std::string label; // "camera 466 encoder 0", for the host's lines
        std::chrono::microseconds segment = std::chrono::seconds(300);
        Retention* retention = nullptr; // run at each segment's end
        SteadyNow now = std::chrono::steady_clock::now;
        // Told when the recording pauses and resumes, on the encoder's thread.
        RecordingPause::Listener onPause = {};
        std::string camera = {}; // the camera's id and the encoder, for onPause
        int encoder = 0;
        WallNow wallNow = std::chrono::system_clock::now;
        SegmentHistory* history = nullptr; // told of each segment, by camera and encoder
    };

    struct Figures {
        uint64_t segments = 0; // segments begun
        uint64_t bytes = 0; // frame bytes written
        uint64_t framesWritten = 0;
        double secondsRecorded = 0;
        // Frames not written, gaps before drop marks, and silences longer
        // than kSilence (the one going on included).
        double secondsLost = 0;
        uint64_t writeErrors = 0; // segments that could not be begun, written or closed
        bool paused = false;
        std::string pauseCause; // while paused: the error that paused it
        std::string firstSegment; // the first one's path under the output folder, once closed
    };

    static constexpr std::chrono::microseconds kMaxFragment = std::chrono::seconds(2);
    // Timestamps that step back or ahead by more start a new segment.
    static constexpr std::chrono::microseconds kMaxStep = std::chrono::seconds(3);
    static constexpr std::chrono::seconds kRetryPeriod { 5 };
    // No frame for longer than this: the stream has stopped.
    static constexpr std::chrono::seconds kSilence { 3 };

    explicit SegmentRecorder(Options options);
    // Closes the segment being written.
    ~SegmentRecorder();

    SegmentRecorder(const SegmentRecorder&) = delete;
    SegmentRecorder& operator=(const SegmentRecorder&) = delete;

    void frame(const DeliveredFrame& frame);
    // Writes what is buffered and closes the segment.
    void close();

    Figures figures() const;

private:
    struct Buffered {
        std::vector<uint8_t> data;
        int64_t timestamp;
        bool keyframe;
    };

    bool startSegment(const DeliveredFrame& frame);
    void endSegment();
    // Writes the buffered frames as a fragment; next is the timestamp of the
    // frame that will follow them in this segment, which says how long the
    // last one lasts.
    bool flushFragment(std::optional<int64_t> next);
    void failed();
    // The pause begun: its line, the figures and the listener told, and a
    // retention pass that leaves keep alone.
    void pause(const std::string& file, const std::string& cause, const std::string& keep);
    void resumed(const std::string& file);
    void noteFinished(const std::string& part, const std::string& path);
    void lose(double seconds);
    void writeFailed();
    double frameInterval() const;
    // The silence going on at now beyond kSilence, in seconds, as lost.
    double silenceLost(std::chrono::steady_clock::time_point now) const REQUIRES(figuresMutex_);

    const Options options_;
    Mp4Segment segment_;
    Mp4Segment::Track track_;
    DecodeTimeline timeline_;
    std::vector<Buffered> fragment_;
    bool waitForKeyframe_ = true;
    bool paused_ = false;
    std::chrono::steady_clock::time_point retryAt_ {};
    int64_t segmentStart_ = 0; // the first frame's timestamp
    int64_t segmentEnd_ = 0; // the last decode time written, relative
    uint64_t segmentFrames_ = 0; // written into the segment
    std::optional<int64_t> lastTimestamp_; // of the last frame delivered
    TimestampGap gap_;
    std::optional<int64_t> segmentFirstDecode_; // relative
    double closedSeconds_ = 0;

    // Guards figures_ and lastArrival_.
    mutable ite::Mutex figuresMutex_;
    Figures figures_ GUARDED_BY(figuresMutex_);
    // When the last frame came (options_.now), none after close().
    std::optional<std::chrono::steady_clock::time_point> lastArrival_ GUARDED_BY(figuresMutex_);
};

} // namespace qvhost
