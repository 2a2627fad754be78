#pragma once
// The committed fixture's frames of one PID (the .es file and its .frames
// list of presentation times and sizes), for the benchmarks that feed the
// recorder.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

struct FixtureFrame {
    std::string bytes;
    int64_t pts90k;
};

// base is the fixture's path without ".es" or ".frames".
inline std::vector<FixtureFrame> loadLoop(const std::string& base)
{
    std::ifstream es(base + ".es", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(es)), {});
    std::ifstream sizes(base + ".frames");
    std::vector<FixtureFrame> frames;
    std::size_t at = 0;
    long long pts = 0;
    std::size_t size = 0;
    while (sizes >> pts >> size) {
        frames.push_back({ all.substr(at, size), pts });
        at += size;
    }
    return frames;
}

} // namespace bench
