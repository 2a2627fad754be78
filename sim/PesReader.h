#pragma once
// Takes the access units of one PID out of a transport stream: a small
// demultiplexer of the emulator's own, used when sources are loaded.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/AccessUnit.h"

namespace ite::sim {

class PesReader {
public:
    explicit PesReader(uint16_t pid)
        : pid_(pid)
    {
    }

    // Feeds a stream of 188-byte packets; bytes between packets are skipped
    // up to the next sync byte, damaged packets drop the unit they are in.
    void feed(std::span<const uint8_t> stream);
    // The units found, the last one completed by the end of the stream.
    std::vector<AccessUnit> finish();

private:
    void complete();

    uint16_t pid_;
    std::vector<uint8_t> pes_;
    bool damaged_ = false;
    std::vector<AccessUnit> units_;
};

} // namespace ite::sim
