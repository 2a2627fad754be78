#pragma once
// The video of one encoder, ready to be sent over and over: its access units
// in decode order and the length of one pass, so that time stamps can go on
// growing across passes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/AccessUnit.h"

namespace ite::sim {

class Track {
public:
    explicit Track(std::vector<AccessUnit> units);

    // The stream on pid of a transport-stream file, read once per process
    // and shared; null when the file cannot be read or has no such stream.
    static std::shared_ptr<const Track> load(const std::string& path, uint16_t pid);
    static Track fromTransportStream(std::span<const uint8_t> stream, uint16_t pid);

    const std::vector<AccessUnit>& units() const { return units_; }
    bool empty() const { return units_.empty(); }
    // 90 kHz units: the decode-time step of the last two frames (3000 at
    // 30 frames a second), and one pass from the first frame's decode time to
    // the end of the last frame.
    int64_t frameDuration() const { return frameDuration_; }
    int64_t duration() const { return duration_; }
    int64_t firstDts() const { return units_.empty() ? 0 : units_.front().dts; }
    // Bytes of video in one pass.
    uint64_t bytes() const { return bytes_; }

private:
    std::vector<AccessUnit> units_;
    int64_t frameDuration_ = 3000;
    int64_t duration_ = 0;
    uint64_t bytes_ = 0;
};

} // namespace ite::sim
