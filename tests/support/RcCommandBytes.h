#pragma once
// Whole return-channel commands built by hand for tests, apart from the
// plug-in's own builders so that a slip on either side shows: the 4-byte
// length (the size less the checksum byte), the code, the return code, the
// two counted strings, the body, and the checksum, the low byte of the sum
// of every byte before it.

#include <cstdint>
#include <string>

#include "tests/support/HexVectors.h"

namespace ite::test {

// The 4-byte count and the bytes of a string.
inline void putString(Bytes& out, const Bytes& text)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(text.size() >> shift));
    out.insert(out.end(), text.begin(), text.end());
}

// Writes the length field and the checksum of a command whose last byte is
// its checksum, after the test has written (or damaged) the rest.
inline void seal(Bytes& command)
{
    const auto length = static_cast<uint32_t>(command.size() - 1);
    for (int i = 0; i < 4; ++i)
        command[std::size_t(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < command.size(); ++i)
        sum += command[i];
    command.back() = static_cast<uint8_t>(sum);
}

// `total` bytes, zero but the code and the sealed envelope.
inline Bytes commandOfSize(uint16_t code, std::size_t total)
{
    Bytes command(total, 0);
    command[4] = static_cast<uint8_t>(code >> 8);
    command[5] = static_cast<uint8_t>(code);
    seal(command);
    return command;
}

// A whole command from its parts.
inline Bytes command(uint16_t code, uint8_t returnCode, const Bytes& userName, const Bytes& password, const Bytes& body)
{
    Bytes out { 0, 0, 0, 0, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), returnCode };
    putString(out, userName);
    putString(out, password);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(0);
    seal(out);
    return out;
}

} // namespace ite::test
