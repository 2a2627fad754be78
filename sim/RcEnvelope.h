#pragma once
// The envelope of a complete command as an emulated transmitter reads it:
// the code, the return code byte, the two security strings and where the body
// lies. Views into the command's bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ite::sim {

struct RcEnvelope {
    // Requests carry this instead of a return code.
    static constexpr uint8_t kRequestMarker = 0xFF;

    uint16_t code = 0;
    uint8_t returnCode = 0;
    std::span<const uint8_t> userName;
    std::span<const uint8_t> password;
    // The body runs from bodyOffset up to length, the checksum's offset.
    uint32_t bodyOffset = 0;
    uint32_t length = 0;

    // Reads a well-formed command (see RcAssembler::wellFormed); none when
    // the security strings do not fit before the checksum.
    static std::optional<RcEnvelope> read(const std::vector<uint8_t>& command);
};

} // namespace ite::sim
