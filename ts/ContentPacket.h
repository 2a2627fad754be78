#pragma once
// One video frame: the elementary-stream bytes of one PES packet with its
// presentation time stamp and the wall-clock time it maps to.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ite {

struct ContentPacket {
    // Set on the oldest queued frame when older frames of its PID were
    // dropped because the consumer fell behind.
    static constexpr uint32_t kFlagFramesDropped = 2;
    // Frames start with this much room; most fit without growing.
    static constexpr std::size_t kReservedBytes = 16384;

    ContentPacket() { data.reserve(kReservedBytes); }

    // PES payload without the PES header.
    std::vector<uint8_t> data;
    // The frame's first packet (payload unit start) has been consumed.
    bool started = false;
    // Packets with the transport error indicator met while assembling.
    uint16_t transportErrors = 0;
    uint32_t flags = 0;
    // Low 32 bits of the 33-bit PES time stamp; 0 when the header has none.
    uint32_t pts = 0;
    // Microseconds since the Unix epoch.
    int64_t timestamp = 0;
};

} // namespace ite
