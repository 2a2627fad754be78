#pragma once
// Faults a test switches on in one emulated transmitter. They hold until
// changed. Faults of the path to one receiver are in its Link.

#include <cstdint>
#include <optional>
#include <set>

namespace ite::sim {

struct TransmitterFaults {
    // Off the air: no signal anywhere, nothing heard from it or by it.
    bool gone = false;
    // Sends no RC packets (neither replies nor its unasked message); the
    // video goes on.
    bool silent = false;
    // Shares (0 to 1) of its RC packets that never reach the air, of those
    // sent with a byte changed so their checksum fails, and of the
    // receivers' RC packets it never hears.
    double rcLoss = 0;
    double rcDamage = 0;
    double requestLoss = 0;
    // For the RC engine: request codes it never answers, and a return code
    // every reply carries instead of its own.
    std::set<uint16_t> unanswered;
    std::optional<uint8_t> returnCode;
};

} // namespace ite::sim
