#pragma once
// A read-only view of one 188-byte transport-stream packet with the header
// fields ingestion looks at. The caller guarantees 188 readable bytes.

#include <cstddef>
#include <cstdint>

namespace ite {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr uint8_t kTsSyncByte = 0x47;

class TsPacket {
public:
    explicit TsPacket(const uint8_t* bytes) noexcept
        : bytes_(bytes)
    {
    }

    const uint8_t* bytes() const noexcept { return bytes_; }

    // Byte 0: 0x47.
    bool hasSync() const noexcept { return bytes_[0] == kTsSyncByte; }
    // Byte 1, bit 0x80: the demodulator could not correct the packet.
    bool transportError() const noexcept { return (bytes_[1] & 0x80) != 0; }
    // Byte 1, bit 0x40: a PES packet starts in this payload.
    bool payloadUnitStart() const noexcept { return (bytes_[1] & 0x40) != 0; }
    // 13 bits: low 5 bits of byte 1, then byte 2.
    uint16_t pid() const noexcept { return static_cast<uint16_t>((bytes_[1] & 0x1F) << 8 | bytes_[2]); }
    // Byte 3, bit 0x20.
    bool hasAdaptationField() const noexcept { return (bytes_[3] & 0x20) != 0; }
    // Byte 3, bit 0x10.
    bool hasPayload() const noexcept { return (bytes_[3] & 0x10) != 0; }
    // Byte 3, low 4 bits: counts the payload-carrying packets of a PID.
    uint8_t continuityCounter() const noexcept { return bytes_[3] & 0x0F; }
    // Byte 4, meaningful only with an adaptation field.
    uint8_t adaptationFieldLength() const noexcept { return bytes_[4]; }

    // Byte 5, bit 0x80, in an adaptation field of at least one byte: the
    // continuity counter may jump here.
    bool discontinuity() const noexcept
    {
        return hasAdaptationField() && adaptationFieldLength() > 0 && (bytes_[5] & 0x80) != 0;
    }

    // Offset of the payload: after the 4-byte header and the adaptation
    // field if any. Beyond 188 when the adaptation field claims too much.
    std::size_t payloadOffset() const noexcept
    {
        return hasAdaptationField() ? 5 + std::size_t { adaptationFieldLength() } : 4;
    }
    // Payload bytes inside the packet; 0 when the adaptation field fills it
    // (length 183) or claims more than there is.
    std::size_t payloadSize() const noexcept
    {
        const std::size_t offset = payloadOffset();
        return offset < kTsPacketSize ? kTsPacketSize - offset : 0;
    }
    const uint8_t* payload() const noexcept { return bytes_ + payloadOffset(); }

private:
    const uint8_t* bytes_;
};

} // namespace ite
