#pragma once
// One 188-byte transport-stream packet as the emulator builds and inspects
// it, with accessors for the header fields it uses (bit widths as in the
// MPEG-2 systems layer).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ite::sim {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr std::size_t kTsHeaderSize = 4;
inline constexpr std::size_t kTsPayloadSize = kTsPacketSize - kTsHeaderSize;
inline constexpr uint8_t kTsSyncByte = 0x47;

struct TsPacket {
    std::array<uint8_t, kTsPacketSize> bytes {};

    // 13 bits: low 5 bits of byte 1, then byte 2.
    uint16_t pid() const { return static_cast<uint16_t>((bytes[1] & 0x1F) << 8 | bytes[2]); }
    bool transportError() const { return bytes[1] & 0x80; }
    void setTransportError() { bytes[1] |= 0x80; }
    bool unitStart() const { return bytes[1] & 0x40; }
    bool hasAdaptation() const { return bytes[3] & 0x20; }
    bool hasPayload() const { return bytes[3] & 0x10; }
    // 4 bits, counting the packets of a PID that carry a payload.
    uint8_t continuity() const { return bytes[3] & 0x0F; }

    // Where the payload starts; kTsPacketSize when there is none.
    std::size_t payloadOffset() const
    {
        if (!hasPayload())
            return kTsPacketSize;
        if (!hasAdaptation())
            return kTsHeaderSize;
        const std::size_t offset = kTsHeaderSize + 1 + bytes[4];
        return offset < kTsPacketSize ? offset : kTsPacketSize;
    }

    // The programme clock reference in 27 MHz units, when the adaptation
    // field carries one.
    std::optional<uint64_t> pcr() const
    {
        if (!hasAdaptation() || bytes[4] < 7 || !(bytes[5] & 0x10))
            return std::nullopt;
        uint64_t base = 0;
        for (std::size_t i = 6; i < 10; ++i)
            base = base << 8 | bytes[i];
        base = base << 1 | bytes[10] >> 7;
        const uint64_t extension = static_cast<uint64_t>(bytes[10] & 0x01) << 8 | bytes[11];
        return base * 300 + extension;
    }
};

} // namespace ite::sim
