#pragma once
// One video frame: the elementary-stream bytes of one PES packet with its
// presentation time stamp and the wall-clock time it maps to.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ts/FrameAllocator.h"

namespace ite {

struct ContentPacket {
    using Bytes = std::vector<uint8_t, FrameAllocator>;

    // Set on the oldest queued frame when older frames of its PID were
    // dropped because the consumer fell behind.
    static constexpr uint32_t kFlagFramesDropped = 2;
    // Frames start with this much room; most fit without growing.
    static constexpr std::size_t kReservedBytes = 16384;

    ContentPacket() { data.reserve(kReservedBytes); }

    // PES payload without the PES header.
    Bytes data;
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

// Frame data against bytes held elsewhere (found by argument lookup through
// the allocator; the reversed order comes with it).
inline bool operator==(const ContentPacket::Bytes& data, const std::vector<uint8_t>& bytes) noexcept
{
    return std::equal(data.begin(), data.end(), bytes.begin(), bytes.end());
}

} // namespace ite
