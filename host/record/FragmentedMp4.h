#pragma once
// What the top-level boxes of a fragmented MP4 file say without decoding it:
// where its last whole fragment ends and the time its fragments span. A file
// cut short (a killed recorder, a full disk) still plays up to that end.

#include <cstdint>
#include <optional>
#include <string>

namespace qvhost {

class FragmentedMp4 {
public:
    struct Layout {
        bool hasMovie = false; // the moov box with the track's description
        uint64_t wholeEnd = 0; // the byte after the last whole fragment (or after moov)
        uint64_t size = 0; // the file's size
        uint32_t timescale = 0;
        uint64_t fragments = 0;
        uint64_t samples = 0;
        uint64_t firstTime = 0; // decode time of the first sample, in the timescale
        uint64_t endTime = 0; // decode time after the last sample

        double seconds() const
        {
            return timescale && endTime > firstTime ? double(endTime - firstTime) / timescale : 0;
        }
    };

    // Reads the file's boxes; nothing when it cannot be opened (a symbolic
    // link is not followed).
    static std::optional<Layout> scan(const std::string& path);
    // The same for a file open for reading, left open.
    static std::optional<Layout> scan(int fd);
};

} // namespace qvhost
