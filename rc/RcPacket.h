#pragma once
// A non-owning view of one 184-byte return-channel packet: the payload of one
// transport-stream packet, carrying up to 169 bytes of a command.
//
//   offset  size  field
//        0     1  start marker '#'
//        1     2  receiver id
//        3     2  transmitter id
//        5     2  packet count (packets of the command)
//        7     2  packet index, 1-based
//        9     2  sequence number of the sender
//       11     2  payload length n, 0 to 169
//       13     n  payload
//   13 + n     1  checksum: low byte of the sum of bytes 3 to 12 + n
//      183     1  end marker 0x0D
// Multi-byte fields are big-endian.

#include <cstdint>

namespace ite {

class RcPacket {
public:
    static constexpr std::uint8_t kSize = 184;
    static constexpr unsigned kHeaderSize = 13;
    static constexpr unsigned kMaxPayload = 169;
    static constexpr unsigned char kStartMarker = '#';
    static constexpr unsigned char kEndMarker = 0x0D;

    RcPacket(const unsigned char* data, std::uint8_t size)
        : data_(data)
        , size_(size)
    {
    }

    const unsigned char* data() const { return data_; }
    std::uint8_t size() const { return size_; }

    // Sum of the length bytes at data; callers compare its low 8 bits.
    static unsigned int checksum(const unsigned char* data, unsigned int length);
    // The sum over bytes 3 up to, not including, min(13 + n, size).
    unsigned int calcChecksum() const;
    // Count and index nonzero, index not above count.
    bool checkPacketCount() const;
    // Markers, payload length and checksum hold, and the view is long enough
    // for its header and checksum. Every consumer tests this first.
    bool isValid() const;
    // Hook for rejected packets; stays silent, changes nothing.
    void print() const;

    std::uint16_t rxID() const { return word(1); }
    std::uint16_t txID() const { return word(3); }
    std::uint16_t packetCount() const { return word(5); }
    std::uint16_t packetIndex() const { return word(7); }
    std::uint16_t sequenceNumber() const { return word(9); }
    std::uint16_t payloadLength() const { return word(11); }
    const unsigned char* payload() const { return data_ + kHeaderSize; }

private:
    bool hasHeader() const { return data_ != nullptr && size_ >= kHeaderSize; }
    std::uint16_t word(unsigned offset) const
    {
        return static_cast<std::uint16_t>(data_[offset] << 8 | data_[offset + 1]);
    }

    const unsigned char* data_;
    std::uint8_t size_;
};

} // namespace ite
