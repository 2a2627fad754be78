/*
 * Turns the words of one fault into a setting and carries that setting into a transmitter's
 * faults. parse chooses the form by the number of words and the kind, and fills in the share, code
 * or return code that form needs. apply then touches just the fault of that kind, so one setting
 * can both start a fault and clear it later.
 */
#include "sim/FaultSetting.h"

#include "sim/ScenarioWords.h"

namespace ite::sim {

std::string FaultSetting::syntax(const std::string& prefix)
{
    const std::string p = "'" + prefix + " ";
    return p + "gone|silent', " + p + "rc-loss|rc-damage|request-loss <0 to 1>', " + p + "unanswered <code>|all' or "
        + p + "return-code <0 to 255> [for <code>]'";
}

std::optional<FaultSetting> FaultSetting::parse(const std::vector<std::string>& w, std::size_t first)
{
    // Guards the unsigned subtraction: a first index past the end gives 0 words instead of a huge
    // count, and no word is read.
    const std::size_t count = w.size() > first ? w.size() - first : 0;
    const std::string kind = count > 0 ? w[first] : "";
    FaultSetting setting;
    if (count == 1 && (kind == "gone" || kind == "silent")) {
        setting.kind = kind == "gone" ? Kind::Gone : Kind::Silent;
        return setting;
    }
    if (count == 2) {
        const std::string& value = w[first + 1];
        uint16_t code = 0;
        if (kind == "rc-loss" || kind == "rc-damage" || kind == "request-loss") {
            setting.kind = kind == "rc-loss" ? Kind::RcLoss : kind == "rc-damage" ? Kind::RcDamage : Kind::RequestLoss;
            return words::rate(value, setting.share) ? std::optional(setting) : std::nullopt;
        }
        if (kind == "unanswered" && value == "all") {
            setting.kind = Kind::UnansweredAll;
            return setting;
        }
        if (kind == "unanswered" && words::number<uint16_t>(value, 0, 65535, code)) {
            setting.kind = Kind::Unanswered;
            setting.code = code;
            return setting;
        }
        if (kind == "return-code" && words::number<uint8_t>(value, 0, 255, setting.returnCode)) {
            setting.kind = Kind::ReturnCode;
            return setting;
        }
        return std::nullopt;
    }
    uint16_t code = 0;
    // "return-code 5 for 257" sets both fields; the two-word form leaves code empty, which apply
    // takes as the general return code.
    if (count == 4 && kind == "return-code" && w[first + 2] == "for"
        && words::number<uint8_t>(w[first + 1], 0, 255, setting.returnCode)
        && words::number<uint16_t>(w[first + 3], 0, 65535, code)) {
        setting.kind = Kind::ReturnCode;
        setting.code = code;
        return setting;
    }
    return std::nullopt;
}

void FaultSetting::apply(TransmitterFaults& faults, bool on) const
{
    switch (kind) {
    case Kind::Gone:
        faults.gone = on;
        break;
    case Kind::Silent:
        faults.silent = on;
        break;
    case Kind::RcLoss:
        faults.rcLoss = on ? share : 0;
        break;
    case Kind::RcDamage:
        faults.rcDamage = on ? share : 0;
        break;
    case Kind::RequestLoss:
        faults.requestLoss = on ? share : 0;
        break;
    // Needs code to be set, as parse does for this kind; a setting filled in by hand must do the
    // same.
    case Kind::Unanswered:
        if (on)
            faults.unanswered.insert(*code);
        else
            faults.unanswered.erase(*code);
        break;
    case Kind::UnansweredAll:
        faults.answersNothing = on;
        break;
    case Kind::ReturnCode:
        // With a code, only that code's entry is set or erased; without one, the general return
        // code changes and the entries per code stay.
        if (code && on)
            faults.returnCodes[*code] = returnCode;
        else if (code)
            faults.returnCodes.erase(*code);
        else
            faults.returnCode = on ? std::optional(returnCode) : std::nullopt;
        break;
    }
}

} // namespace ite::sim
