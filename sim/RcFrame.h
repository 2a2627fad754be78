#pragma once
// One RC packet as it travels inside a transport-stream packet: 184 bytes
// with a start marker, receiver and transmitter ids, the packet's place in
// its command, a running sequence number, up to 169 payload bytes, a
// checksum over everything from the transmitter id to the payload's end, and
// an end marker. Multi-byte fields are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ite::sim {

struct RcFrame {
    static constexpr std::size_t kSize = 184;
    static constexpr std::size_t kMaxPayload = 169;
    static constexpr uint8_t kStartMarker = '#';
    static constexpr uint8_t kEndMarker = 0x0D;
    // Field offsets.
    static constexpr std::size_t kReceiverId = 1;
    static constexpr std::size_t kTransmitterId = 3;
    static constexpr std::size_t kPacketCount = 5;
    static constexpr std::size_t kPacketIndex = 7;
    static constexpr std::size_t kSequence = 9;
    static constexpr std::size_t kPayloadLength = 11;
    static constexpr std::size_t kPayload = 13;
    // Where the checksum starts summing.
    static constexpr std::size_t kChecksummed = kTransmitterId;

    std::array<uint8_t, kSize> bytes {};

    uint16_t field(std::size_t offset) const { return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]); }
    void setField(std::size_t offset, uint16_t value)
    {
        bytes[offset] = static_cast<uint8_t>(value >> 8);
        bytes[offset + 1] = static_cast<uint8_t>(value);
    }

    uint16_t receiverId() const { return field(kReceiverId); }
    uint16_t transmitterId() const { return field(kTransmitterId); }
    uint16_t packetCount() const { return field(kPacketCount); }
    uint16_t packetIndex() const { return field(kPacketIndex); }
    uint16_t sequence() const { return field(kSequence); }
    uint16_t payloadLength() const { return field(kPayloadLength); }
    std::span<const uint8_t> payload() const
    {
        return { bytes.data() + kPayload, payloadLength() <= kMaxPayload ? payloadLength() : std::size_t { 0 } };
    }

    // Low 8 bits of the sum over the transmitter id to the payload's end.
    uint8_t computeChecksum() const
    {
        unsigned sum = 0;
        for (std::size_t i = kChecksummed; i < kPayload + payload().size(); ++i)
            sum += bytes[i];
        return static_cast<uint8_t>(sum);
    }
    void seal()
    {
        bytes[0] = kStartMarker;
        bytes[kPayload + payload().size()] = computeChecksum();
        bytes[kSize - 1] = kEndMarker;
    }
    bool valid() const
    {
        return bytes[0] == kStartMarker && bytes[kSize - 1] == kEndMarker && payloadLength() <= kMaxPayload
            && bytes[kPayload + payloadLength()] == computeChecksum();
    }
};

} // namespace ite::sim
