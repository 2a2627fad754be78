#pragma once
// Cuts PES packets, sections and RC payloads into transport-stream packets as
// a muxer does: one continuity counter per PID, the adaptation field for a
// PCR, the random-access mark and the stuffing of a last packet.

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/TsPacket.h"

namespace ite::sim {

class TsWriter {
public:
    // Every PID's continuity counter starts at firstCounter (low 4 bits).
    explicit TsWriter(uint8_t firstCounter = 0)
        : firstCounter_(static_cast<uint8_t>(firstCounter & 0x0F))
    {
    }

    struct Marks {
        // 27 MHz units.
        std::optional<uint64_t> pcr;
        bool randomAccess = false;
    };

    // One PES packet, its header followed by its data, as packets of pid; the
    // first carries the unit-start bit and the marks.
    void pes(uint16_t pid, std::span<const uint8_t> header, std::span<const uint8_t> data, const Marks& marks,
        std::vector<TsPacket>& out);
    // One section behind a pointer field, in one packet filled with 0xFF.
    TsPacket section(uint16_t pid, std::span<const uint8_t> section);
    // One packet whose payload is these 184 bytes.
    TsPacket whole(uint16_t pid, std::span<const uint8_t, kTsPayloadSize> payload);

private:
    // The header of a packet with a payload; advances pid's counter.
    void header(TsPacket& packet, uint16_t pid, bool unitStart, bool adaptation);

    uint8_t firstCounter_;
    std::map<uint16_t, uint8_t> continuity_;
};

} // namespace ite::sim
