#pragma once
// One coded video frame with its time stamps, as an encoder hands it to the
// muxer.

#include <cstdint>
#include <vector>

namespace ite::sim {

struct AccessUnit {
    // 90 kHz units.
    int64_t pts = 0;
    int64_t dts = 0;
    // An IDR picture: a decoder can start here.
    bool key = false;
    // The H.264 byte stream of the frame (Annex B start codes).
    std::vector<uint8_t> data;
};

} // namespace ite::sim
