#pragma once
// Family 0x06 of the TxRC record: the rule engine, with the wire layout of
// each section and the bodies of the family's commands.

#include <cstdint>
#include <variant>

#include "rc/FieldVisitor.h"
#include "rc/MediaRecords.h"
#include "rc/RCString.h"
#include "rc/RcList.h"

namespace rc {

inline constexpr std::uint8_t kRuleLineDetector = 16;
inline constexpr std::uint8_t kRuleFieldDetector = 17;
inline constexpr std::uint8_t kRuleMotionDetector = 18;
inline constexpr std::uint8_t kRuleCounting = 19;
inline constexpr std::uint8_t kRuleCellMotionDetector = 20;

inline constexpr bool isRuleType(std::uint8_t type)
{
    return type >= kRuleLineDetector && type <= kRuleCellMotionDetector;
}

struct LineDetector { // type 16
    std::uint16_t direction = 0;
    RcList<Point> polygon;
    std::uint8_t metadataStreamSwitch = 0;
};

struct FieldDetector { // type 17
    RcList<Point> polygon;
    std::uint8_t metadataStreamSwitch = 0;
};

struct MotionDetector { // type 18
    std::uint8_t motionExpression = 0;
    RcList<Point> polygon;
    std::uint8_t metadataStreamSwitch = 0;
};

struct Counting { // type 19
    std::uint32_t reportTimeInterval = 0;
    std::uint32_t resetTimeInterval = 0;
    std::uint16_t direction = 0;
    RcList<Point> polygon;
    std::uint8_t metadataStreamSwitch = 0;
};

struct CellMotionDetector { // type 20
    std::uint16_t minCount = 0;
    std::uint32_t alarmOnDelay = 0;
    std::uint32_t alarmOffDelay = 0;
    std::uint16_t activeCellsSize = 0;
    RCString activeCells;
    std::uint8_t sensitivity = 0;
    std::uint16_t layoutBounds_x = 0;
    std::uint16_t layoutBounds_y = 0;
    std::uint16_t layoutBounds_width = 0;
    std::uint16_t layoutBounds_height = 0;
    std::uint8_t layoutColumns = 0;
    std::uint8_t layoutRows = 0;
    std::uint8_t metadataStreamSwitch = 0;
};

// The parameter record a rule owns: alternative index = type - 15, none for a
// type outside 16 to 20.
using RuleParameters
    = std::variant<std::monostate, LineDetector, FieldDetector, MotionDetector, Counting, CellMotionDetector>;

// Replaces the parameters by a fresh record of `type` (none for other types).
void resetRuleParameters(RuleParameters& parameters, std::uint8_t type);

// Calls fn with the parameter record of `type`: the one held when it is of that
// type, else a fresh one, so a rule whose record does not match its type still
// has the layout of its type. Nothing for a type outside 16 to 20.
template <class Fn> void withRuleParameters(std::uint8_t type, RuleParameters& parameters, Fn&& fn)
{
    if (!isRuleType(type))
        return;
    RuleParameters fresh;
    RuleParameters* used = &parameters;
    if (parameters.index() != std::size_t(type - 15)) {
        resetRuleParameters(fresh, type);
        used = &fresh;
    }
    std::visit(
        [&](auto& record) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                fn(record);
        },
        *used);
}

struct Rule {
    RCString ruleName;
    RCString ruleToken;
    std::uint8_t type = 0;
    RuleParameters parameters;
    RCString videoSrcToken; // extension
    std::uint8_t threshold = 0; // extension
    std::uint8_t motionSensitivity = 0; // extension
};

// 0x8601 reply.
struct Rules {
    RcList<Rule> list;
    std::uint8_t extensionFlag = 0;
};

// 0x0680 and 0x0681 requests (rule commands A and B): one rule of their own.
struct RuleCommand {
    Rule rule;
    std::uint8_t extra1 = 0; // meaning not fixed
};

// 0x0682 request (rule command C).
struct RuleCommandC {
    RCString string1;
};

struct RuleEngine {
    RcList<std::uint8_t> supportedRules; // 0x8600 reply: rule types
    Rules rules;
    RuleCommand command;
    RuleCommandC commandC;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, LineDetector& s)
{
    v.u16("direction", s.direction);
    v.list("polygon", s.polygon);
    v.u8("metadataStreamSwitch", s.metadataStreamSwitch);
}

template <class V> void describe(V& v, FieldDetector& s)
{
    v.list("polygon", s.polygon);
    v.u8("metadataStreamSwitch", s.metadataStreamSwitch);
}

template <class V> void describe(V& v, MotionDetector& s)
{
    v.u8("motionExpression", s.motionExpression);
    v.list("polygon", s.polygon);
    v.u8("metadataStreamSwitch", s.metadataStreamSwitch);
}

template <class V> void describe(V& v, Counting& s)
{
    v.u32("reportTimeInterval", s.reportTimeInterval);
    v.u32("resetTimeInterval", s.resetTimeInterval);
    v.u16("direction", s.direction);
    v.list("polygon", s.polygon);
    v.u8("metadataStreamSwitch", s.metadataStreamSwitch);
}

template <class V> void describe(V& v, CellMotionDetector& s)
{
    v.u16("minCount", s.minCount);
    v.u32("alarmOnDelay", s.alarmOnDelay);
    v.u32("alarmOffDelay", s.alarmOffDelay);
    v.u16("activeCellsSize", s.activeCellsSize);
    v.string("activeCells", s.activeCells, Show::ByteList);
    v.u8("sensitivity", s.sensitivity);
    v.u16("layoutBounds_x", s.layoutBounds_x);
    v.u16("layoutBounds_y", s.layoutBounds_y);
    v.u16("layoutBounds_width", s.layoutBounds_width);
    v.u16("layoutBounds_height", s.layoutBounds_height);
    v.u8("layoutColumns", s.layoutColumns);
    v.u8("layoutRows", s.layoutRows);
    v.u8("metadataStreamSwitch", s.metadataStreamSwitch);
}

// A rule up to its parameters; the rest comes in the 0x8601 tail, or after a
// byte of its own in 0x0680 and 0x0681.
template <class V> void describe(V& v, Rule& s)
{
    v.string("ruleName", s.ruleName);
    v.string("ruleToken", s.ruleToken);
    v.ruleParameters("type", s.type, s.parameters, Show::Hex2);
}

template <class V> void describeExtension(V& v, Rule& s)
{
    v.string("videoSrcToken", s.videoSrcToken);
    v.u8("threshold", s.threshold);
    v.u8("motionSensitivity", s.motionSensitivity);
}

// Bodies by command code ----------------------------------------------------

inline constexpr const char* kRulesSizeMessage
    = "Config List2 Size = %u Not Equal To RuleEngine Parameters List Size !!\n";

// The body of `code` within family 0x06; false when the family has no such
// command.
template <class V> bool visitRuleBody(V& v, RuleEngine& s, std::uint16_t code)
{
    switch (code) {
    case 0x0600: // getSupportedRules
        return true;
    case 0x8600:
        v.list("ruleType", s.supportedRules, Show::Hex2);
        return true;
    case 0x0601: // getRules
        return true;
    case 0x8601:
        v.list("ruleList", s.rules.list);
        v.listExtension("extensionFlag", s.rules.extensionFlag, s.rules.list, kRulesSizeMessage);
        return true;
    case 0x0680: // rule commands A and B: the rule with its tail fields in line,
    case 0x0681: // after a byte of their own and without a flag
        describe(v, s.command.rule);
        v.u8("extra1", s.command.extra1);
        describeExtension(v, s.command.rule);
        return true;
    case 0x0682: // rule command C
        v.string("string1", s.commandC.string1);
        return true;
    default:
        return false;
    }
}

} // namespace rc
