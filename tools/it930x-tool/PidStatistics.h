#pragma once
// Counts per PID what a receiver delivers: packets, continuity-counter
// errors and packets the demodulator marked as damaged (transport error
// indicator), as a broadcast analyser does.

#include <cstdint>
#include <map>
#include <span>

namespace ite::tool {

class PidStatistics {
public:
    struct Counts {
        unsigned long long packets = 0;
        unsigned long long continuityErrors = 0;
        unsigned long long transportErrors = 0;
    };

    // Whole 188-byte packets.
    void add(std::span<const uint8_t> packets);

    const std::map<uint16_t, Counts>& pids() const { return pids_; }
    unsigned long long packets() const { return packets_; }

private:
    struct Continuity {
        int last = -1; // counter of the last payload packet, -1 before one
        bool repeated = false; // the last packet was a permitted duplicate
    };

    void count(const uint8_t* packet);

    std::map<uint16_t, Counts> pids_;
    std::map<uint16_t, Continuity> continuity_;
    unsigned long long packets_ = 0;
};

} // namespace ite::tool
