#pragma once
// One fragmented MP4 file of H.264 written with libavformat, without
// re-encoding: a movie box with the track's description first, then a
// fragment for every flush, so that a file cut short plays up to its last
// whole fragment. Times are in kTimescale ticks from the segment's start.

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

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
    // Flushes, writes the trailer and closes.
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

    AVFormatContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    std::string path_;
    std::string error_;
    uint64_t bytes_ = 0;
};

} // namespace qvhost
