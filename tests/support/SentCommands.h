#pragma once
// What an emulated receiver handed to DTV_SendRC, read back as commands.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/Receiver.h"

namespace ite::test {

// The code of every command a receiver sent, in order: read from the first
// packet of each.
inline std::vector<uint16_t> sentCodes(const sim::Receiver& node)
{
    const auto field = [](const std::vector<uint8_t>& packet, std::size_t offset) {
        return static_cast<uint16_t>(packet[offset] << 8 | packet[offset + 1]);
    };
    std::vector<uint16_t> codes;
    for (const sim::SentRc& sent : node.state().sentRc) {
        if (sent.bytes.size() == 184 && field(sent.bytes, 7) == 1)
            codes.push_back(field(sent.bytes, 13 + 4));
    }
    return codes;
}

inline std::size_t timesSent(const sim::Receiver& node, uint16_t code)
{
    const std::vector<uint16_t> codes = sentCodes(node);
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

} // namespace ite::test
