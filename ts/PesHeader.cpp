#include "ts/PesHeader.h"

namespace ite {

namespace {

// Stream ids whose PES packets have no optional header (program stream map,
// padding, private stream 2, ECM, EMM, DSMCC, program stream directory).
bool hasShortHeader(uint8_t streamId)
{
    switch (streamId) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xFF:
        return true;
    default:
        return false;
    }
}

// The 33-bit stamp in 5 bytes, marker bits between its 3-, 15- and 15-bit
// parts; the top bit falls off the 32-bit result.
uint32_t readPts(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] >> 1 & 0x07) << 30 | static_cast<uint32_t>(p[1]) << 22
        | static_cast<uint32_t>(p[2] >> 1) << 15 | static_cast<uint32_t>(p[3]) << 7 | static_cast<uint32_t>(p[4] >> 1);
}

} // namespace

PesHeader::PesHeader(const TsPacket& packet) noexcept
{
    const std::size_t length = packet.payloadSize();
    if (length == 0)
        return;
    const uint8_t* payload = packet.payload();

    // Offsets in the payload: 3 stream id, 7 flags (0x80: PTS present,
    // 0x40 with it: DTS present), 8 header data length, 9 to 13 the PTS,
    // 14 to 18 the DTS.
    const bool shortHeader = (packet.hasAdaptationField() && length <= 8) || hasShortHeader(payload[3]);
    const std::size_t headerLength = shortHeader ? kShortHeader : 9 + std::size_t { payload[8] };

    // A stamp needs all five of its bytes inside the packet.
    if (!shortHeader && (payload[7] & 0x80) != 0 && length >= 14) {
        pts_ = readPts(payload + 9);
        if ((payload[7] & 0x40) != 0 && length >= 19)
            decodeLead_ = pts_ - readPts(payload + 14);
    }

    const bool startCode = length > 5 && payload[0] == 0x00 && payload[1] == 0x00 && payload[2] == 0x01;
    if (startCode && headerLength < length) {
        data_ = payload + headerLength;
        size_ = length - headerLength;
    }
}

} // namespace ite
