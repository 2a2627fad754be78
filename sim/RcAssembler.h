#pragma once
// The receiving side of an emulated transmitter's return channel: joins the
// packets of one command from one receiver. Strict on purpose: packets must
// come in order, 1 to count, and the finished command must be exactly its
// announced length and pass its checksum, so a sender's slip is never papered
// over.

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/RcFrame.h"

namespace ite::sim {

class RcAssembler {
public:
    // Takes the next packet (already checked as a valid RC packet); the
    // command when this packet completes a well-formed one. A packet out of
    // order drops what was collected; an index-1 packet always starts anew.
    std::optional<std::vector<uint8_t>> add(const RcFrame& frame);

    // A command of at least 7 bytes whose size is its length field plus one
    // and whose last byte is the low 8 bits of the sum of the others.
    static bool wellFormed(const std::vector<uint8_t>& command);

private:
    std::vector<uint8_t> bytes_;
    uint16_t count_ = 0;
    uint16_t next_ = 0; // the index expected next; 0 when none
};

} // namespace ite::sim
