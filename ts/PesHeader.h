#pragma once
// The PES header at the start of a frame's first packet: where the
// elementary-stream bytes begin and the presentation time stamp, if any.

#include <cstddef>
#include <cstdint>

#include "ts/TsPacket.h"

namespace ite {

class PesHeader {
public:
    // Reads the header in the payload of a packet with the payload unit
    // start bit. A payload without a PES start code contributes no bytes.
    explicit PesHeader(const TsPacket& packet) noexcept;

    // Low 32 bits of the 33-bit PTS; 0 when the header carries none.
    uint32_t pts() const noexcept { return pts_; }
    // How far presentation follows decoding, in 90 kHz ticks: PTS minus
    // DTS (32-bit, wrapping) when the header carries both, else 0.
    uint32_t decodeLead() const noexcept { return decodeLead_; }
    // The elementary-stream bytes of this packet after the header.
    const uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    // Header length of the stream ids without the optional header, and of a
    // payload too short to hold one.
    static constexpr std::size_t kShortHeader = 6;

    uint32_t pts_ = 0;
    uint32_t decodeLead_ = 0;
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace ite
