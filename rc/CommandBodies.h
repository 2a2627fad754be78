#pragma once
// The command set of the return channel and the body of each command: the
// dispatch from a command code to the description of what follows the two
// security strings (see rc/FieldVisitor.h for the vocabulary).

#include <array>
#include <cstdint>

#include "rc/TxRC.h"

namespace rc {

// Every request code of the command set, in ascending order.
// clang-format off
inline constexpr std::array<std::uint16_t, 85> kRequestCodes = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0010, 0x0011, 0x0012, 0x0013, 0x0080, 0x0081, 0x0082,
    0x0083, 0x0084, 0x0085, 0x0090, 0x0091, 0x0092, 0x0093, 0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105,
    0x0180, 0x0181, 0x0182, 0x0183, 0x0185, 0x0186, 0x0200, 0x0201, 0x0280, 0x0281, 0x0300, 0x0301, 0x0302,
    0x037F, 0x0380, 0x0381, 0x0382, 0x03FF, 0x0400, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407,
    0x0408, 0x0409, 0x040A, 0x040B, 0x0440, 0x0441, 0x0480, 0x0482, 0x0484, 0x0486, 0x0487, 0x04C0, 0x04C1,
    0x04C2, 0x0500, 0x0501, 0x0502, 0x0580, 0x0581, 0x0582, 0x0583, 0x0584, 0x0585, 0x0586, 0x0587, 0x0588,
    0x0600, 0x0601, 0x0680, 0x0681, 0x0682, 0xE001, 0xE081,
};
// clang-format on

// Replies carry bit 15; the metadata requests 0xE0xx answer as 0xF0xx.
inline constexpr bool isReplyCode(std::uint16_t code)
{
    return (code & 0x8000) != 0 && (code & 0xF000) != 0xE000;
}

// The unsolicited metadata stream message: accepted, never read.
inline constexpr std::uint16_t kMetadataStreamMessage = 0xF000;

// Replies that only acknowledge their request: their body is not read.
bool isGeneralReply(std::uint16_t code);

// Visits the body of the request or reply `code` (requests and replies have
// distinct codes) over the record's fields; false when the command set has no
// body description for it: an unknown code, a general reply, or 0xF000. A
// request without a body is known and visits nothing.
template <class V> bool visitBody(V& v, TxRC& rc, std::uint16_t code)
{
    if (code >= 0xE000)
        return visitMetadataBody(v, rc.metadata, code);
    switch ((code >> 8) & 0x7F) {
    case 0x00:
        return visitTransmissionBody(v, rc.transmission, code);
    case 0x01:
        return visitSystemBody(v, rc.system, code);
    case 0x02:
        return visitIoBody(v, rc.io, code);
    case 0x03:
        return visitImagingBody(v, rc.imaging, code);
    case 0x04:
        return visitMediaBody(v, rc.media, code);
    case 0x05:
        return visitPtzBody(v, rc.ptz, code);
    case 0x06:
        return visitRuleBody(v, rc.rules, code);
    default:
        return false;
    }
}

} // namespace rc
