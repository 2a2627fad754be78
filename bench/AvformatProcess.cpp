// libavformat's read loop over a file as a whole process, beside
// ingest_process; a program of its own, so that the others do not load
// libavformat's libraries (which takes longer than some of their runs).
//
//   avformat_process <file>
//
// Prints the frames read and the seconds from the start of main to the end.

#include <chrono>
#include <cstdio>

#include "bench/AvformatDemux.h"

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    bench::AvformatDemux demux;
    if (!demux.runFile(argv[1])) {
        std::fprintf(stderr, "avformat_process: libavformat cannot open %s\n", argv[1]);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %llu\nseconds %.6f\n", static_cast<unsigned long long>(demux.frameCount), seconds);
    return 0;
}
