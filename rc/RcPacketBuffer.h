#pragma once
// Storage of one transport-stream packet that carries a return-channel packet:
// 188 bytes, zero until written. Bytes 0 to 3 are the transport-stream header
// (zero in outgoing packets: the device adds its own), bytes 4 to 187 the RC
// packet.

#include <array>
#include <cstddef>

#include "rc/RcPacket.h"

namespace ite {

struct RcPacketBuffer {
    static constexpr std::size_t kSize = 188;
    static constexpr std::size_t kHeaderSize = 4;

    std::array<unsigned char, kSize> bytes {};

    unsigned char* rcBytes() { return bytes.data() + kHeaderSize; }
    const unsigned char* rcBytes() const { return bytes.data() + kHeaderSize; }
    RcPacket packet() const { return RcPacket(rcBytes(), RcPacket::kSize); }
};

static_assert(RcPacketBuffer::kSize - RcPacketBuffer::kHeaderSize == RcPacket::kSize);

} // namespace ite
