#pragma once
// The programme-specific sections a transmitter's muxer puts on the air: one
// programme whose PMT lists the video streams. Sections end with their CRC.

#include <cstdint>
#include <vector>

namespace ite::sim {

inline constexpr uint16_t kPatPid = 0x0000;
inline constexpr uint16_t kPmtPid = 0x1000;
inline constexpr uint16_t kProgramNumber = 1;
inline constexpr uint8_t kStreamTypeH264 = 0x1B;

struct ProgramTables {
    struct Stream {
        uint8_t type;
        uint16_t pid;
    };

    uint16_t transportStreamId = 1;
    uint16_t pcrPid = 0x1FFF;
    std::vector<Stream> streams;

    std::vector<uint8_t> pat() const;
    std::vector<uint8_t> pmt() const;
};

} // namespace ite::sim
