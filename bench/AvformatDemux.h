#pragma once
// The general-purpose yardstick of the ingest benchmark: libavformat's
// transport-stream demuxer reading the same bytes from memory, one
// av_read_frame after the other, as an application that reaches for it
// would read a stream.

#include <cstddef>
#include <cstdint>

namespace bench {

class AvformatDemux {
public:
    // Keeps libavformat's warnings about the stream's start off the report.
    AvformatDemux();

    // Demuxes the whole stream once; false when libavformat could not open
    // it. Counts what it read.
    bool run(const uint8_t* data, std::size_t size);
    // The same over a file, read by libavformat's own file I/O.
    bool runFile(const char* path);

    uint64_t frameCount = 0;
    uint64_t frameBytes = 0;

private:
    static int readPacket(void* opaque, uint8_t* to, int size);

    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

} // namespace bench
