// ts-frame-digests: the FNV-1a hash of every access unit of a transport
// stream's video PIDs, read as the emulated transmitters read the file they
// send, one line each: "<pid> <index> <size> <hash>". A frame log
// (qvhost run --frame-log) holds the delivered frames against these.
//
//   ts-frame-digests FILE [PID ...]      (default PIDs 0x111 and 0x131)

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/stream/FrameDigest.h"
#include "sim/Track.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc < 2 ? stderr : stdout, "usage: ts-frame-digests FILE [PID ...]\n");
        return argc < 2 ? 2 : 0;
    }
    std::vector<uint16_t> pids;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(argv[i], &end, 0);
        if (!end || *end || pid > 0x1FFF) {
            std::fprintf(stderr, "ts-frame-digests: bad PID '%s'\n", argv[i]);
            return 2;
        }
        pids.push_back(static_cast<uint16_t>(pid));
    }
    if (pids.empty())
        pids = { 0x111, 0x131 };
    bool any = false;
    for (const uint16_t pid : pids) {
        const auto track = ite::sim::Track::load(argv[1], pid);
        if (!track)
            continue;
        any = true;
        std::size_t index = 0;
        for (const auto& unit : track->units())
            std::printf("0x%x %zu %zu %016" PRIx64 "\n", pid, index++, unit.data.size(),
                qvhost::frameDigest(unit.data.data(), unit.data.size()));
    }
    if (!any) {
        std::fprintf(stderr, "ts-frame-digests: no video on those PIDs in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
