#pragma once
// One fragmented MP4 file of H.264 written with libavformat, without
// re-encoding: a movie box with the track's description first, then a
// fragment for every flush, so that a file cut short plays up to its last
// whole fragment. Times are in kTimescale ticks from the segment's start.
// The file is written through our own descriptor: the movie box gets an
// edit list from the first picture on (EditList), and an error keeps the
// system's errno text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/record/EditList.h"

struct AVFormatContext;
struct AVStream;
struct AVIOContext;

namespace qvhost {

class Mp4Segment {
public:
    struct Track {
        std::vector<uint8_t> parameterSets; // the SPS and PPS, Annex B
        int width = 0;
        int height = 0;
    };

    // The track's time base: 90 kHz, as in the transport stream.
    static constexpr int kTimescale = 90000;

    Mp4Segment() = default;
    // Closes without the trailer when still open.
    ~Mp4Segment();

    Mp4Segment(const Mp4Segment&) = delete;
    Mp4Segment& operator=(const Mp4Segment&) = delete;

    // Creates the file (never one that exists) and writes the movie box.
    bool open(const std::string& path, const Track& track);
    // One access unit (Annex B); decode times strictly increase. The
    // camera's clock of its picture (microseconds since the Unix epoch; 0:
    // none) goes into each fragment's producer reference time, so that the
    // file says when its video was taken to the millisecond.
    bool write(const uint8_t* data, std::size_t size, int64_t presentation, int64_t decode, int64_t duration,
        bool keyframe, int64_t wallclockUs = 0);
    // Ends the fragment and hands it to the file.
    bool flushFragment();
    // Flushes, writes the trailer and the edit's duration and closes.
    bool close();
    // Closes after a failure, without another write.
    void abandon();

    bool isOpen() const { return context_ != nullptr; }
    const std::string& path() const { return path_; }
    // What failed last, as the system said it.
    const std::string& error() const { return error_; }
    uint64_t bytes() const { return bytes_; }

    // The SPS and PPS units of an access unit, and the picture size they
    // give; an empty track when it carries none.
    static Track trackOf(const uint8_t* data, std::size_t size);

private:
    bool fail(int code);
    bool checkIo();
    // The movie box, with an edit list.
    bool writeHeader();
    // The held movie box, with its edit list, to the file.
    bool release();
    // The edit's start, once the first fragment is in the file.
    bool settle();
    // Fields of the movie box written in place.
    bool patch(const std::vector<EditList::Patch>& patches);
    // The muxer's output: held while it writes the header, then to the file.
    int take(const uint8_t* data, int size);
    friend struct Mp4SegmentOutput; // the muxer's write callback
    bool writeAll(const uint8_t* data, std::size_t size);
    void closeFile();
    int closeError_ = 0;

    AVFormatContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    AVIOContext* io_ = nullptr;
    int fd_ = -1;
    bool holding_ = false; // the muxer's bytes go to held_ until the movie box is whole
    bool startWritten_ = false;
    std::vector<uint8_t> held_;
    std::optional<EditList::Placed> edit_;
    std::optional<int64_t> firstPresentation_;
    int64_t endPresentation_ = 0;
    std::string path_;
    std::string error_;
    uint64_t bytes_ = 0;
};

} // namespace qvhost
