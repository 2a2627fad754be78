// simcapture: records what an emulated receiver captures on a channel into a
// transport-stream file, through the device API as the plug-in reads it.
// The air comes from the sim library's scenario (IT930X_SIM_SCENARIO).
//
//   simcapture [--receiver N] [--channel N] [--seconds S] OUT
//
// It stops once the stream's clock references span S seconds (default 5)
// or the stream ends, and leaves out each PID's last, unfinished unit, so
// that the file ends with whole frames.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/DtvApi.h"

namespace {

constexpr unsigned kFrequencyKHz[16] = { 177000, 189000, 201000, 213000, 225000, 237000, 249000, 261000, 273000, 363000,
    375000, 387000, 399000, 411000, 423000, 473000 };
constexpr int kChunk = 153408;

struct Options {
    unsigned receiver = 0;
    unsigned channel = 0;
    double seconds = 5;
    std::string out;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            options.out = arg;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--receiver")
            options.receiver = static_cast<unsigned>(std::atoi(value));
        else if (arg == "--channel")
            options.channel = static_cast<unsigned>(std::atoi(value));
        else if (arg == "--seconds")
            options.seconds = std::atof(value);
        else
            return false;
    }
    return !options.out.empty() && options.channel < 16 && options.seconds > 0;
}

// The PCR base (90 kHz) of a packet, when it carries one.
std::optional<long long> pcrOf(const unsigned char* p)
{
    if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10))
        return std::nullopt;
    return static_cast<long long>(p[6]) << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
}

// Drops every PID's packets from its last unit start on.
std::vector<char> wholeUnits(const std::vector<char>& stream)
{
    std::map<int, std::size_t> lastStart;
    const auto pidAt = [&](std::size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + i);
        return (p[1] & 0x1F) << 8 | p[2];
    };
    for (std::size_t i = 0; i + 188 <= stream.size(); i += 188) {
        if (stream[i + 1] & 0x40)
            lastStart[pidAt(i)] = i;
    }
    std::vector<char> kept;
    for (std::size_t i = 0; i + 188 <= stream.size(); i += 188) {
        const auto last = lastStart.find(pidAt(i));
        if (last == lastStart.end() || i < last->second)
            kept.insert(kept.end(), stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + 188));
    }
    return kept;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: simcapture [--receiver N] [--channel N] [--seconds S] OUT\n");
        return 2;
    }
    const int fd = DTV_DeviceOpen(ite::kDtvTypeIt930x, options.receiver);
    if (fd < 0)
        return 1;
    int locked = 0;
    if (DTV_AcquireChannel(fd, kFrequencyKHz[options.channel], 6000) != ite::kDtvSuccess
        || DTV_IsLocked(fd, &locked) != ite::kDtvSuccess || !locked || DTV_StartCapture(fd) != ite::kDtvSuccess) {
        std::fprintf(stderr, "simcapture: no signal on channel %u\n", options.channel);
        return 1;
    }
    std::vector<char> buffer(kChunk), stream;
    std::optional<int> pcrPid;
    std::optional<long long> first;
    long long span = 0;
    const long long wanted = static_cast<long long>(options.seconds * 90000);
    while (span < wanted) {
        const int n = DTV_GetData(fd, kChunk, buffer.data());
        if (n <= 0)
            break;
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
        for (int i = 0; i + 188 <= n; i += 188) {
            const auto* p = reinterpret_cast<const unsigned char*>(buffer.data() + i);
            const int pid = (p[1] & 0x1F) << 8 | p[2];
            const auto pcr = pcrOf(p);
            if (!pcr || (pcrPid && *pcrPid != pid))
                continue;
            pcrPid = pid;
            if (!first)
                first = *pcr;
            span = *pcr - *first;
        }
    }
    DTV_DeviceClose(fd);
    const auto kept = wholeUnits(stream);
    std::FILE* out = std::fopen(options.out.c_str(), "wb");
    bool written = out && std::fwrite(kept.data(), 1, kept.size(), out) == kept.size();
    if (out && std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::perror(options.out.c_str());
        return 1;
    }
    std::printf("simcapture: %zu bytes, %.1f s of stream from receiver %u on channel %u\n", kept.size(),
        static_cast<double>(span) / 90000, options.receiver, options.channel);
    return 0;
}
