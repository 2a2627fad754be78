#pragma once
// The time index of one encoder's folder: for every segment, when its video
// begins and ends on the camera's clock and where it has holes, kept in a
// small file beside the segments (kFileName) so that a listing over months
// reads no segment. The file is a cache of what the segments' own fragments
// say: a missing or unreadable one is rebuilt, a segment whose size or time
// differs from its line is read again, and the file is replaced whole, so a
// crash leaves the last one or none, never half of one.
// Not thread-safe: RecordingIndex holds one per folder under its lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class SegmentIndex {
public:
    static constexpr const char* kFileName = ".index";
    // Video that resumes within this of where it stopped is one span.
    static constexpr int64_t kJoinUs = 250'000;
    // A sample lasting this many times the segment's usual one stands for
    // frames that were never written (the recorder went on from the next
    // keyframe after a drop mark).
    static constexpr int kHoleFactor = 3;

    struct Piece {
        int64_t startUs = 0; // wall clock, microseconds since the Unix epoch
        int64_t endUs = 0;
    };

    struct Entry {
        std::string name; // "20261225T140500Z.mp4", or a ".mp4.part" being written
        uint64_t bytes = 0;
        int64_t mtimeNs = 0;
        bool open = false; // still being written
        bool damaged = false; // no movie box or no whole fragment: nothing to play
        bool precise = false; // times from the fragments' producer clock, not the name
        uint32_t description = 0; // a hash of the track's sample description
        uint32_t timescale = 0;
        int64_t originUs = 0; // the wall clock of the file's time zero
        std::vector<Piece> pieces; // the video, in order; holes between them

        int64_t startUs() const { return pieces.empty() ? originUs : pieces.front().startUs; }
        int64_t endUs() const { return pieces.empty() ? originUs : pieces.back().endUs; }
        double seconds() const;
    };

    struct Span {
        int64_t startUs = 0;
        int64_t endUs = 0;
    };

    explicit SegmentIndex(std::string folder);

    const std::string& folder() const { return folder_; }
    // Brings the entries up to date with the folder: reads the index file
    // the first time, then only the segments that are new or changed, and
    // writes the file again when a finished segment came or went.
    void refresh();
    // Every segment, by its start.
    const std::vector<Entry>& entries() const { return entries_; }
    // The continuous stretches of video that overlap [fromUs, toUs), whole,
    // by start.
    std::vector<Span> spans(int64_t fromUs, int64_t toUs) const;

    // What a segment's fragments say of its times.
    static Entry scan(const std::string& folder, const std::string& name);
    // A name the recorder gives: "20261225T140500Z.mp4", "...-1.mp4", and
    // the same with ".part".
    static bool isSegmentName(const std::string& name);

private:
    bool load();
    void save() const;

    const std::string folder_;
    bool loaded_ = false;
    int64_t folderMtimeNs_ = -1;
    std::vector<Entry> entries_;
};

} // namespace qvhost
