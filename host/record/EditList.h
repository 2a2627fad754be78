#pragma once
// The edit list of a segment's track: the muxer writes the movie box before
// any sample and leaves it out, so players start the picture late by the
// first frame's reorder delay and report a duration short by it. insert()
// adds one edit to the movie box as written; its start (the first picture)
// is written in place with the first frame, and once the segment is closed
// its length, there and in the movie, track and media headers (players take
// the duration from one or another of them).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvhost {

class EditList {
public:
    // Where the 32-bit fields sit in the file, 0 for one that is not there.
    struct Placed {
        uint64_t mediaTimeAt = 0; // the edit's start, in the track's timescale
        // The durations: the edit's, the movie's and the track's in the
        // movie's timescale, the media header's in the track's.
        uint64_t editAt = 0;
        uint64_t movieAt = 0;
        uint64_t trackAt = 0;
        uint64_t mediaAt = 0;
        uint32_t movieTimescale = 0;
        uint32_t trackTimescale = 0;
    };
    struct Patch {
        uint64_t at;
        uint8_t bytes[4];
    };

    // Inserts an edts box after the track header of header (the file's first
    // bytes: ftyp and moov), starting at 0 with a duration of 0 ("as long as
    // the fragments"), or takes the one edit the muxer wrote. Nothing when
    // header holds no movie box with a track, or an edit list of another
    // shape.
    static std::optional<Placed> insert(std::vector<uint8_t>& header);
    // True once the file's first bytes hold the whole movie box.
    static bool holdsMovie(const std::vector<uint8_t>& header);
    // The fields of a file's first bytes that hold a movie box with an edit
    // list; nothing when they do not.
    static std::optional<Placed> locate(const uint8_t* data, std::size_t size);

    // The bytes to write for a presentation of that many track ticks, and
    // for one that starts at that many.
    static std::vector<Patch> durations(const Placed& placed, uint64_t ticks);
    static std::vector<Patch> start(const Placed& placed, int64_t ticks);

    static constexpr std::size_t kBoxSize = 36;
};

} // namespace qvhost
