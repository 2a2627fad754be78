#include "rc/RcCommand.h"

#include <algorithm>

#include "rc/FieldCodec.h"

namespace ite {

namespace {

constexpr std::size_t kMinWellFormed = 7;
constexpr unsigned kMaxPacketCount = 0xFFFF;

} // namespace

std::uint16_t RcCommand::in2outID(std::uint16_t code)
{
    return static_cast<std::uint16_t>(code <= 0xE000 ? code | 0x8000 : code | 0xF000);
}

std::uint32_t RcCommand::lengthField() const
{
    unsigned int length = 0;
    Cmd_CheckByteIndexRead(bytes_.data(), 0, &length);
    return length;
}

bool RcCommand::isWellFormed() const
{
    if (bytes_.size() < kMinWellFormed || bytes_.size() != std::uint64_t(lengthField()) + 1)
        return false;
    const std::size_t l = bytes_.size() - 1;
    return bytes_[l] == (RcPacket::checksum(bytes_.data(), static_cast<unsigned int>(l)) & 0xFF);
}

bool RcCommand::addPacket(const RcPacket& packet)
{
    if (!packet.isValid() || packet.packetIndex() > packet.packetCount() || packet.payloadLength() == 0)
        return false;
    const unsigned n = packet.payloadLength();
    if (packet.packetIndex() == 1) {
        bytes_.clear();
    } else {
        // A continuation needs the length field of the first packet and must
        // not carry the command past its announced end.
        if (bytes_.size() < kMinWellFormed || bytes_.size() + n > std::uint64_t(lengthField()) + 1)
            return false;
    }
    bytes_.insert(bytes_.end(), packet.payload(), packet.payload() + n);

    if (packet.packetIndex() != packet.packetCount())
        return true;
    // Last packet: a short command in a single packet may be followed by
    // filler bytes that are not part of it.
    if (bytes_.size() >= kMinWellFormed && bytes_.size() > std::uint64_t(lengthField()) + 1)
        bytes_.resize(std::size_t(lengthField()) + 1);
    return isWellFormed();
}

void RcCommand::mkPackets(SendSequence& sequence, std::uint16_t rxID, std::vector<RcPacketBuffer>& out) const
{
    if (!isWellFormed())
        return;
    const std::size_t count = (bytes_.size() + RcPacket::kMaxPayload - 1) / RcPacket::kMaxPayload;
    if (count > kMaxPacketCount)
        return; // the packet count field could not express it
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        RcPacketBuffer& buffer = out[i];
        buffer.bytes.fill(0); // a reused buffer must not leak old filler bytes
        unsigned char* p = buffer.rcBytes();
        const std::size_t offset = i * RcPacket::kMaxPayload;
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(RcPacket::kMaxPayload, bytes_.size() - offset));

        unsigned int position = 1;
        Cmd_WordAssign(p, rxID, &position);
        Cmd_WordAssign(p, sequence.txID(), &position);
        Cmd_WordAssign(p, static_cast<std::uint16_t>(count), &position);
        Cmd_WordAssign(p, static_cast<std::uint16_t>(i + 1), &position);
        Cmd_WordAssign(p, sequence.next(), &position);
        Cmd_WordAssign(p, n, &position);
        std::copy_n(bytes_.data() + offset, n, p + position);

        p[RcPacket::kHeaderSize + n] = static_cast<unsigned char>(RcPacket(p, RcPacket::kSize).calcChecksum());
        p[0] = RcPacket::kStartMarker;
        p[RcPacket::kSize - 1] = RcPacket::kEndMarker;
    }
}

} // namespace ite
