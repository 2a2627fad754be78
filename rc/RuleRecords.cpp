/*
 * Gives a rule a default-valued parameter record that fits its type byte.
 */
#include "rc/RuleRecords.h"

namespace rc {

// The record held before is destroyed even when the type stays the same, so its polygon and other
// values are lost.
void resetRuleParameters(RuleParameters& parameters, std::uint8_t type)
{
    switch (type) {
    case kRuleLineDetector:
        parameters.emplace<LineDetector>();
        break;
    case kRuleFieldDetector:
        parameters.emplace<FieldDetector>();
        break;
    case kRuleMotionDetector:
        parameters.emplace<MotionDetector>();
        break;
    case kRuleCounting:
        parameters.emplace<Counting>();
        break;
    case kRuleCellMotionDetector:
        parameters.emplace<CellMotionDetector>();
        break;
    default:
        parameters.emplace<std::monostate>();
        break;
    }
}

} // namespace rc
