#pragma once
// The sending side of an emulated transmitter's return channel: builds
// command envelopes and cuts them into RC packets numbered by the
// transmitter's own running sequence counter.
//
// A command: 4-byte length L (the bytes before the checksum), 2-byte code,
// 1-byte return code, user name and password as length-prefixed strings, the
// body, and the low 8 bits of the sum of the L bytes as its last byte.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/RcFrame.h"

namespace ite::sim {

class RcFramer {
public:
    explicit RcFramer(uint16_t transmitterId)
        : transmitterId_(transmitterId)
    {
    }

    // A command with empty credentials.
    static std::vector<uint8_t> command(uint16_t code, uint8_t returnCode, std::span<const uint8_t> body = {});
    // A command with the given user name and password.
    static std::vector<uint8_t> command(uint16_t code, uint8_t returnCode, std::span<const uint8_t> userName,
        std::span<const uint8_t> password, std::span<const uint8_t> body);
    // The code of the reply to request code: bit 15 set up to 0xE000, the
    // top four bits above it.
    static uint16_t replyCode(uint16_t requestCode);
    // Rewrites the return code of a complete command and its checksum.
    static void setReturnCode(std::vector<uint8_t>& command, uint8_t returnCode);
    // The code of the command that starts in this packet, when it is the
    // first of its command and carries the code.
    static bool firstCode(const RcFrame& frame, uint16_t& code);

    // Packets of 169 payload bytes at most, addressed to receiverId.
    std::vector<RcFrame> split(std::span<const uint8_t> command, uint16_t receiverId);

private:
    uint16_t transmitterId_;
    uint16_t sequence_ = 0;
};

} // namespace ite::sim
