/*
 * Reads the fixed fields of a command, then steps over two length-prefixed strings to find the
 * body. Both string() calls advance the same position, so the user name must be read before the
 * password. The command has to outlive the envelope, whose spans point into it.
 */
#include "sim/RcEnvelope.h"

namespace ite::sim {

namespace {

constexpr uint32_t kCodeOffset = 4;
constexpr uint32_t kReturnCodeOffset = 6;
constexpr uint32_t kStringsOffset = 7;

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8
        | p[3];
}

// A count and its bytes at position, within length; advances past them.
std::optional<std::span<const uint8_t>> string(const std::vector<uint8_t>& command, uint32_t length, uint32_t& position)
{
    if (length - position < 4)
        return std::nullopt;
    const uint32_t n = be32(command.data() + position);
    // Compares with the room left instead of adding to position, so a huge count cannot overflow.
    if (length - position - 4 < n)
        return std::nullopt;
    const std::span<const uint8_t> bytes(command.data() + position + 4, n);
    position += 4 + n;
    return bytes;
}

} // namespace

std::optional<RcEnvelope> RcEnvelope::read(const std::vector<uint8_t>& command)
{
    // Eight bytes make length at least 7, so length - position cannot wrap below zero.
    if (command.size() < kStringsOffset + 1)
        return std::nullopt;
    RcEnvelope envelope;
    envelope.length = static_cast<uint32_t>(command.size() - 1);
    envelope.code = static_cast<uint16_t>(command[kCodeOffset] << 8 | command[kCodeOffset + 1]);
    envelope.returnCode = command[kReturnCodeOffset];
    uint32_t position = kStringsOffset;
    const auto user = string(command, envelope.length, position);
    const auto password = user ? string(command, envelope.length, position) : std::nullopt;
    if (!password)
        return std::nullopt;
    envelope.userName = *user;
    envelope.password = *password;
    // With strings of 3 and 2 bytes: 7 + 4 + 3 + 4 + 2 = 20.
    envelope.bodyOffset = position;
    return envelope;
}

} // namespace ite::sim
