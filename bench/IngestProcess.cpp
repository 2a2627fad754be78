// The ingest path and its yardsticks as whole processes over a file, for a
// comparison with other programs that demultiplex the same file from start
// to end (the caller times the process):
//
//   ingest_process ingest|reference|read <file>
//
// - ingest: the file read in device-read chunks, each swapped into a
//   DevReader's device buffer and sorted by its packet steps; a consumer
//   thread per video PID takes the frames (IT930X_BENCH_READER_CPU and
//   IT930X_BENCH_CONSUMER_CPU pin them, as in ingest_bench);
// - reference: the same chunks through the tight reference demultiplexer;
// - read: the chunks only, read and dropped (the floor of the others).
// libavformat's read loop is avformat_process.
// Prints "<name> <value>" lines: the packets read, the frames completed
// (reference, avformat) or taken by the consumers (ingest), and the seconds
// from the start of main to the end.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/FrameConsumers.h"
#include "bench/ReferenceDemux.h"
#include "ts/DevReader.h"

namespace {

constexpr std::size_t kChunk = ite::DeviceBuffer::kReadSize;

// Fills the chunk from the file as a device read fills its buffer; the bytes
// read, whole packets only.
std::size_t readChunk(int fd, std::vector<uint8_t>& chunk)
{
    chunk.resize(kChunk);
    std::size_t got = 0;
    while (got < kChunk) {
        const ssize_t n = ::read(fd, chunk.data() + got, kChunk - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    got -= got % ite::kTsPacketSize;
    chunk.resize(got);
    return got;
}

uint64_t ingest(int fd, uint64_t& frames)
{
    ite::DevReader reader;
    reader.subscribe(ite::kVideoPid0);
    reader.subscribe(ite::kVideoPid1);
    bench::FrameConsumers consumers(reader);
    consumers.awaitAsking();
    ite::DeviceBuffer& buffer = reader.deviceBuffer();
    std::vector<uint8_t> chunk;
    uint64_t packets = 0;
    while (const std::size_t size = readChunk(fd, chunk)) {
        buffer.swapIn(chunk);
        for (std::size_t at = 0; at < size; at += ite::kTsPacketSize)
            reader.readStep(false);
        packets += size / ite::kTsPacketSize;
    }
    consumers.settle();
    frames = consumers.frames();
    return packets;
}

uint64_t reference(int fd, uint64_t& frames)
{
    bench::ReferenceDemux demux;
    std::vector<uint8_t> chunk;
    uint64_t packets = 0;
    while (const std::size_t size = readChunk(fd, chunk)) {
        demux.run(chunk.data(), size);
        packets += size / ite::kTsPacketSize;
    }
    frames = demux.frameCount;
    return packets;
}

uint64_t readOnly(int fd)
{
    std::vector<uint8_t> chunk;
    uint64_t packets = 0;
    while (const std::size_t size = readChunk(fd, chunk))
        packets += size / ite::kTsPacketSize;
    return packets;
}

} // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    bench::pinTo("IT930X_BENCH_READER_CPU");
    uint64_t packets = 0;
    uint64_t frames = 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ingest|reference|read <file>\n", argv[0]);
        return 2;
    }
    {
        const int fd = ::open(argv[2], O_RDONLY);
        if (fd < 0) {
            std::perror(argv[2]);
            return 1;
        }
        if (std::strcmp(argv[1], "ingest") == 0)
            packets = ingest(fd, frames);
        else if (std::strcmp(argv[1], "reference") == 0)
            packets = reference(fd, frames);
        else if (std::strcmp(argv[1], "read") == 0)
            packets = readOnly(fd);
        ::close(fd);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("packets %llu\nframes %llu\nseconds %.6f\n", static_cast<unsigned long long>(packets),
        static_cast<unsigned long long>(frames), seconds);
    return 0;
}
