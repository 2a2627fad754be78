/*
 * Exchanges stream sizes and rates as plain value records whose memory layout is part of the
 * contract. The assertions pin it for two of them, so adding, resizing or reordering their fields
 * stops the build.
 */
#pragma once
// Small records of stream geometry exchanged with the host.

#include <cstddef>
#include <cstdint>

namespace qvcip {

struct ResolutionInfo {
    int32_t width = 0;
    int32_t height = 0;
    float maxFps = 0.0f;
};
static_assert(sizeof(ResolutionInfo) == 12);
static_assert(offsetof(ResolutionInfo, maxFps) == 8);

struct Resolution {
    int32_t width = 0;
    int32_t height = 0;
};

struct LiveStreamConfig {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrateKbps = 0;
    float framerate = 0.0f;
    int16_t quality = 0;
    int16_t gopLength = 0;
};
// Four 4-byte fields end at 16 and two 2-byte fields at 20, which leaves no padding.
static_assert(sizeof(LiveStreamConfig) == 20);
static_assert(offsetof(LiveStreamConfig, framerate) == 12);
static_assert(offsetof(LiveStreamConfig, quality) == 16);
static_assert(offsetof(LiveStreamConfig, gopLength) == 18);

} // namespace qvcip
