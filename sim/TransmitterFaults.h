#pragma once
// Faults a test switches on in one emulated transmitter. They hold until
// changed. Faults of the path to one receiver are in its Link.

#include <cstdint>
#include <map>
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
    // For the RC engine: request codes it never answers (it still carries
    // them out), or none at all; a return code the replies to one request
    // code carry instead of their own, and one for every other reply. A
    // forced code other than 0 also stops a change from taking effect.
    std::set<uint16_t> unanswered;
    bool answersNothing = false;
    std::map<uint16_t, uint8_t> returnCodes;
    std::optional<uint8_t> returnCode;

    // The forced return code of the reply to requestCode, if any.
    std::optional<uint8_t> forcedReturnCode(uint16_t requestCode) const
    {
        const auto own = returnCodes.find(requestCode);
        return own != returnCodes.end() ? std::optional(own->second) : returnCode;
    }
    bool answers(uint16_t requestCode) const { return !answersNothing && !unanswered.count(requestCode); }
};

} // namespace ite::sim
