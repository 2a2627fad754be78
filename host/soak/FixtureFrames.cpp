/*
 * Turns one PID's recorded elementary stream into a loop of frame hashes against which received
 * frames can be matched. load() cuts the bytes into frames by the sizes in the list beside them,
 * stores their hashes in transmission order and derives the frame rate. find() then maps a hash
 * made by the same hash() back to a position in the loop. A result of load() holds at least two
 * frames, so the modulo in find() has a nonzero divisor.
 */
#include "host/soak/FixtureFrames.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace soak {

namespace {

constexpr double kPtsTicksPerSecond = 90000;

std::string pidSuffix(uint16_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, ".0x%03x", pid);
    return text;
}

} // namespace

uint64_t FixtureFrames::hash(const uint8_t* data, std::size_t size)
{
    // FNV-1a: cheap beside the frame copy the plug-in already makes.
    uint64_t h = 1469598103934665603ull ^ size;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::optional<FixtureFrames> FixtureFrames::load(const std::string& base, uint16_t pid, std::string* error)
{
    const std::string framesPath = base + pidSuffix(pid) + ".frames";
    const std::string esPath = base + pidSuffix(pid) + ".es";
    std::ifstream framesFile(framesPath);
    std::ifstream esFile(esPath, std::ios::binary);
    if (!framesFile || !esFile) {
        *error = "cannot read " + framesPath + " or " + esPath;
        return std::nullopt;
    }
    const std::vector<uint8_t> es { std::istreambuf_iterator<char>(esFile), std::istreambuf_iterator<char>() };

    FixtureFrames frames;
    std::vector<int64_t> pts;
    std::size_t offset = 0;
    int64_t framePts = 0;
    std::size_t size = 0;
    while (framesFile >> framePts >> size) {
        // offset never passes es.size(), so this subtraction cannot wrap, whereas offset + size
        // could overflow on a huge listed size.
        if (size > es.size() - offset) {
            *error = esPath + " is shorter than " + framesPath + " says";
            return std::nullopt;
        }
        frames.hashes_.push_back(hash(es.data() + offset, size));
        pts.push_back(framePts);
        offset += size;
    }
    // The rate needs two time stamps for a frame interval, and leftover bytes mean that the list
    // and the stream differ.
    if (pts.size() < 2 || offset != es.size()) {
        *error = framesPath + " does not describe " + esPath;
        return std::nullopt;
    }
    // One pass lasts from its first presentation to one frame past its last.
    std::sort(pts.begin(), pts.end());
    // Time stamps 0, 3000 and 6000 give (6000 + 3000) / 90000 = 0.1 s, so three frames make 30 a
    // second.
    const double pass = static_cast<double>(pts.back() - pts.front() + (pts[1] - pts[0])) / kPtsTicksPerSecond;
    frames.rate_ = static_cast<double>(pts.size()) / pass;
    return frames;
}

std::optional<std::size_t> FixtureFrames::find(uint64_t h, std::size_t from) const
{
    // The search starts at from itself, so among frames with equal bytes the nearest one ahead
    // wins.
    for (std::size_t k = 0; k < hashes_.size(); ++k) {
        const std::size_t position = (from + k) % hashes_.size();
        if (hashes_[position] == h)
            return position;
    }
    return std::nullopt;
}

} // namespace soak
