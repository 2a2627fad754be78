#pragma once
// The frames of one replay session, read from an encoder's recorded
// segments a sample at a time: from the keyframe at or before where the
// client asked to start, across segments (a hole in the recording is left
// out, its next picture marked as a discontinuity) to the end it asked for.
// Each picture goes to the session's appsrc on a timeline without holes;
// the packets the payloader makes of it are then stamped with its wall
// clock in the replay header extension. A segment that cannot be read any
// more (retention removed it) ends the stream there.
// seek() runs on the server's thread while the pipeline is stopped, feed()
// on the source's and stamp() on the payloader's.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "host/record/FragmentReader.h"
#include "host/record/RangeStream.h"
#include "platform/Mutex.h"

namespace qvhost {

class RecordingIndex;

class ReplayFeed {
public:
    // The replay header extension's identifier and length in words.
    static constexpr uint16_t kExtensionId = 0xABAC;
    static constexpr uint16_t kExtensionWords = 3;
    // The pictures remembered for the payloader's packets.
    static constexpr std::size_t kMaxUnits = 256;

    ReplayFeed(RecordingIndex& index, std::string camera, int encoder);
    ~ReplayFeed();
    ReplayFeed(const ReplayFeed&) = delete;
    ReplayFeed& operator=(const ReplayFeed&) = delete;

    // The first and last recorded times; nothing without a recording.
    std::optional<std::pair<int64_t, int64_t>> extent();
    // The stream's caps, from its newest segment; null without one.
    GstCaps* caps();

    // Plays from the keyframe at or before startUs up to endUs; false when
    // no recording is there.
    bool seek(int64_t startUs, int64_t endUs);
    // Where the last picture stamped was (where a resumed play goes on).
    std::optional<int64_t> lastStampedUs() const;
    // The wall clock of the first picture and the end of the range played.
    int64_t firstUs() const;
    int64_t endUs() const;
    // The low byte of the PLAY's CSeq, which every packet carries.
    void setSequence(uint8_t cseq);
    // Whether the client paces the stream (Rate-Control: no).
    void setClientPaced(bool paced);
    bool clientPaced() const;

    // Pushes the next picture, or the end of the stream.
    void feed(GstAppSrc* source);
    // Adds the replay extension to a (writable) packet of the payloader;
    // false for a packet of no picture fed.
    bool stamp(GstBuffer* packet);

private:
    struct Unit {
        GstClockTime pts = 0;
        int64_t wallUs = 0;
        bool keyframe = false;
        bool discontinuity = false;
        bool sectionEnd = false; // a hole or the end of the stream follows
        bool terminal = false; // the stream's last picture
    };
    // The next sample's bytes as a buffer, or null at the end.
    GstBuffer* nextPicture() REQUIRES(mutex_);

    RecordingIndex& index_;
    const std::string camera_; // the camera's folder
    const std::string encoder_;

    // Guards what is below; nothing else is locked while it is held.
    mutable ite::Mutex mutex_;
    std::unique_ptr<RangeStream> range_ GUARDED_BY(mutex_);
    std::unique_ptr<FragmentReader> reader_ GUARDED_BY(mutex_); // of the piece's segment
    std::size_t readerSegment_ GUARDED_BY(mutex_) = SIZE_MAX;
    std::optional<RangeStream::Piece> piece_ GUARDED_BY(mutex_);
    std::size_t sample_ GUARDED_BY(mutex_) = 0;
    uint64_t decode_ GUARDED_BY(mutex_) = 0; // the sample's decode time in its segment
    int32_t shift_ GUARDED_BY(mutex_) = 0; // the segment's first picture offset
    GstClockTime clock_ GUARDED_BY(mutex_) = 0; // the stream's next decode time
    int64_t lastWallUs_ GUARDED_BY(mutex_) = INT64_MIN;
    int64_t firstUs_ GUARDED_BY(mutex_) = 0;
    int64_t endUs_ GUARDED_BY(mutex_) = 0;
    bool discontinuity_ GUARDED_BY(mutex_) = false;
    std::deque<Unit> units_ GUARDED_BY(mutex_);
    // The picture read ahead of the one pushed, which tells whether that
    // one ends a section or the stream; owned.
    GstBuffer* ahead_ GUARDED_BY(mutex_) = nullptr;
    std::optional<int64_t> stampedUs_ GUARDED_BY(mutex_);
    GstClockTime stampedPts_ GUARDED_BY(mutex_) = GST_CLOCK_TIME_NONE;
    uint8_t cseq_ GUARDED_BY(mutex_) = 0;
    bool clientPaced_ GUARDED_BY(mutex_) = false;
};

} // namespace qvhost
