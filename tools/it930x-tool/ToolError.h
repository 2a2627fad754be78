#pragma once
// A failure that ends a subcommand: the message names the receiver and says
// what is wrong, the code is the process's exit status.

#include <stdexcept>
#include <string>

#include "tools/it930x-tool/ExitCode.h"

namespace ite::tool {

class ToolError : public std::runtime_error {
public:
    ToolError(ExitCode code, const std::string& message)
        : std::runtime_error(message)
        , code_(code)
    {
    }

    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace ite::tool
