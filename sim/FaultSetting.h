#pragma once
// One transmitter fault as a scenario names it ("gone", "rc-loss 0.5",
// "unanswered 0x0101", ...), switched on or off in a transmitter's faults, so
// that a fault can hold for a whole run or start and clear at given times.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/TransmitterFaults.h"

namespace ite::sim {

struct FaultSetting {
    enum class Kind { Gone, Silent, RcLoss, RcDamage, RequestLoss, Unanswered, UnansweredAll, ReturnCode };

    Kind kind = Kind::Gone;
    double share = 0;
    // The request code of "unanswered <code>" and "return-code <n> for <code>".
    std::optional<uint16_t> code;
    uint8_t returnCode = 0;

    // The fault's words: words[first] is its kind; none for bad words.
    static std::optional<FaultSetting> parse(const std::vector<std::string>& words, std::size_t first);
    // What parse takes, for error messages, each form after the prefix.
    static std::string syntax(const std::string& prefix);

    // On sets the fault; off takes it away again (a share to 0, a code out
    // of its set) and leaves every other fault as it is.
    void apply(TransmitterFaults& faults, bool on) const;
};

} // namespace ite::sim
