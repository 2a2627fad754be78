#include "host/console/ParamCheck.h"

#include "host/base/DisplayText.h"

namespace qvhost {

namespace {

ParamCheck::Result refused(std::string problem)
{
    return { false, {}, std::move(problem) };
}

// The leading decimal number of a choice label ("3" of "3 (213/6 MHz)").
std::string leadingNumber(const std::string& label)
{
    std::size_t digits = 0;
    while (digits < label.size() && label[digits] >= '0' && label[digits] <= '9')
        ++digits;
    return label.substr(0, digits);
}

} // namespace

ParamCheck::Result ParamCheck::check(const ParamDescription::Param& param, const std::string& value)
{
    if (param.readOnly)
        return refused("the parameter is read-only");
    if (std::string problem = DisplayText::problem(value); !problem.empty())
        return refused(std::move(problem));
    if (param.dataType == "Enumeration") {
        for (const std::string& choice : param.rangeItems())
            if (value == choice || (!value.empty() && value == leadingNumber(choice)))
                return { true, choice, {} };
        return refused("the value is none of the parameter's choices");
    }
    if (param.dataType == "String")
        return { true, value, {} };
    // The description offers no other writable kind; a number or a flag
    // would need its own check before it could be let through.
    return refused("the console cannot write a parameter of type " + param.dataType);
}

} // namespace qvhost
