#pragma once
// Checks a value a client wants written to an advanced parameter before it
// reaches the plug-in: an enumeration takes one of its choices (the whole
// label or its number), a text follows the rule of DisplayText.

#include <optional>
#include <string>

#include "host/base/DisplayText.h"
#include "host/session/ParamDescription.h"

namespace qvhost {

class ParamCheck {
public:
    // The longest text accepted for a text parameter, in bytes.
    static constexpr std::size_t kMaxTextLength = DisplayText::kMaxBytes;

    struct Result {
        bool ok = false;
        std::string value; // what to write: the choice's whole label for an enumeration
        std::string problem; // why not, for the client
    };

    static Result check(const ParamDescription::Param& param, const std::string& value);
};

} // namespace qvhost
