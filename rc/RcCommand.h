#pragma once
// One complete return-channel command, split into packets for sending and
// reassembled from packets on receipt.
//
//   offset       size  field
//        0          4  length L: bytes before the checksum, these 4 included
//        4          2  command code
//        6          1  return code: 0xFF in requests, the result in replies
//        7      4 + a  user name (string)
//   11 + a      4 + b  password (string)
//   15 + a + b    ...  body of the command code
//        L          1  checksum: low byte of the sum of bytes 0 to L - 1
// Multi-byte fields are big-endian.

#include <cstdint>
#include <vector>

#include "rc/RcPacket.h"
#include "rc/RcPacketBuffer.h"
#include "rc/SendSequence.h"

namespace ite {

class RcCommand {
public:
    // The reply code that answers request code: bit 15 set up to 0xE000, the
    // top four bits above it.
    static std::uint16_t in2outID(std::uint16_t code);

    // Adds one received packet to the command under reassembly. True: the
    // packet was taken and more are expected, or the command is complete and
    // well-formed. False: the packet was refused or the completed command is
    // malformed. An index-1 packet always starts a new command.
    bool addPacket(const RcPacket& packet);

    // Splits a well-formed command into packets numbered by sequence; out is
    // resized to the packet count. A malformed command leaves out untouched.
    // The caller holds sequence.mutex().
    void mkPackets(SendSequence& sequence, std::uint16_t rxID, std::vector<RcPacketBuffer>& out) const
        REQUIRES(sequence.mutex());

    // More than 6 bytes, size L + 1, and the last byte the checksum.
    bool isWellFormed() const;

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

private:
    // The length field L; needs at least 4 bytes.
    std::uint32_t lengthField() const;

    std::vector<std::uint8_t> bytes_;
};

} // namespace ite
