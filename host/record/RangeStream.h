#pragma once
// One fragmented MP4 of a stretch of recorded time, made from the segments'
// own fragments as they are read: it starts at the keyframe at or before
// the start, runs on across segments with one timeline (each fragment's
// decode time and sequence number written anew; a hole in the recording is
// left out), and ends with the last sample that begins before the end.
// One fragment at a time is held in memory. A segment that cannot be opened
// any more (retention removed it) ends the stream there; one whose boxes do
// not add up is passed over from that point, and one that another track
// description would need ends the stream before it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/record/FragmentReader.h"

namespace qvhost {

class RangeStream {
public:
    struct Segment {
        std::string path;
        int64_t originUs = 0; // the wall clock of the file's time zero
    };
    using Write = std::function<bool(const char* data, std::size_t size)>;

    // The segments in the order of their times.
    RangeStream(std::vector<Segment> segments, int64_t startUs, int64_t endUs);
    ~RangeStream();

    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;

    // Finds the first keyframe to send; false when no segment has one.
    bool begin();
    // The wall clock of the first picture sent.
    int64_t firstUs() const { return firstUs_; }
    // Writes the next piece: the file's header, then one fragment each
    // call. False at the end, or when write() refused.
    bool next(const Write& write);

    // The next fragment inside the range, its samples cut at the end, and
    // the segment it is in (an index of the segments given); for a writer
    // of another layout than next() writes.
    struct Piece {
        std::size_t segment = 0;
        FragmentReader::Fragment fragment;
    };
    std::optional<Piece> nextPiece();

    // What the first segment says of its track.
    const std::string& fileType() const { return fileType_; }
    const std::string& movie() const { return movie_; }
    const std::vector<Segment>& segments() const { return segments_; }

    // The movie box of a segment made fit for the stream: no edit list and
    // no fragment duration of the segment's own.
    static std::string movieFor(const std::string& movie);

private:
    bool openSegment(std::size_t i);
    // The next fragment of the segments that is inside the range.
    std::optional<FragmentReader::Fragment> nextFragment();
    std::string moofOf(const FragmentReader::Fragment& f) const;

    const std::vector<Segment> segments_;
    const int64_t startUs_;
    const int64_t endUs_;
    std::size_t current_ = 0;
    std::unique_ptr<FragmentReader> reader_;
    std::string description_; // the first segment's stsd
    uint32_t timescale_ = 0;
    uint32_t trackId_ = 1;
    std::string fileType_;
    std::string movie_;
    std::string header_; // ftyp and moov, until sent
    bool headerSent_ = false;
    bool ended_ = false;
    int64_t firstUs_ = 0;
    uint64_t clock_ = 0; // the stream's next decode time
    // The current segment's first picture offset: its decode times run
    // ahead of the pictures' clock by it.
    int64_t shift_ = 0;
    uint32_t sequence_ = 0;
    int64_t lastEndUs_ = INT64_MIN; // the wall clock where the stream's video ends
};

} // namespace qvhost
