#pragma once
// Reads a fragmented MP4 segment box by box, as the recorder wrote it: the
// file type and movie boxes first, then each fragment (a moof and the mdat
// holding its samples) in full detail, so that a range of them can be served
// again under a new timeline. A fragment whose boxes do not add up ends the
// reading there: what follows is never taken for samples.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class FragmentReader {
public:
    struct Sample {
        uint32_t duration = 0;
        uint32_t size = 0;
        uint32_t flags = 0;
        int32_t offset = 0; // presentation time minus decode time
        bool keyframe() const { return !(flags & 0x10000); }
    };

    struct Fragment {
        uint64_t decode = 0; // the first sample's decode time, in the timescale
        uint64_t dataAt = 0; // where the first sample's bytes are in the file
        uint64_t dataSize = 0; // the samples' bytes, one after the other
        std::vector<Sample> samples;
        // The producer's wall clock for a media (presentation) time, when
        // the fragment carries one (a prft box before its moof).
        std::optional<int64_t> wallUs;
        int64_t wallMedia = 0;

        uint64_t duration() const;
        bool startsWithKeyframe() const { return !samples.empty() && samples.front().keyframe(); }
    };

    // A file of the output folder, never through a symbolic link.
    explicit FragmentReader(const std::string& path);
    ~FragmentReader();

    FragmentReader(const FragmentReader&) = delete;
    FragmentReader& operator=(const FragmentReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The file type and movie boxes; false when the file opens with neither.
    bool readHeader();
    // The next whole fragment; nothing at the end of the file, or where it
    // is cut short or damaged (then damaged() is true).
    std::optional<Fragment> next();
    bool damaged() const { return damaged_; }
    // Where the next fragment is looked for; seek() goes back to one.
    uint64_t position() const { return at_; }
    void seek(uint64_t at) { at_ = at; }
    // Reads n bytes at the offset; false when the file has fewer.
    bool read(uint64_t at, void* into, uint64_t n) const;

    const std::string& fileType() const { return ftyp_; }
    // The movie box as a whole.
    const std::string& movie() const { return moov_; }
    // The track's sample description box (stsd), which says what decodes it.
    const std::string& description() const { return stsd_; }
    uint32_t timescale() const { return timescale_; }
    uint32_t trackId() const { return trackId_; }

private:
    struct Box {
        uint64_t at = 0;
        uint64_t size = 0;
        uint64_t header = 0;
        std::string type;
    };
    std::optional<Box> box(uint64_t at) const;
    bool parseMovie();
    bool parseFragment(const std::string& moof, uint64_t moofAt, Fragment& fragment) const;

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t at_ = 0;
    bool damaged_ = false;
    std::string ftyp_;
    std::string moov_;
    std::string stsd_;
    uint32_t timescale_ = 0;
    uint32_t trackId_ = 0;
    // The track's defaults (trex).
    uint32_t defaultDuration_ = 0;
    uint32_t defaultSize_ = 0;
    uint32_t defaultFlags_ = 0;
};

} // namespace qvhost
