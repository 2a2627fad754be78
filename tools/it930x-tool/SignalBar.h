#pragma once
// `signal --bar`: the receiver's figures as one line with a bar for the
// strength and the quality, drawn again in place each second on a terminal.

#include <string>

#include "tools/it930x-tool/RollingFigures.h"
#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

class SignalBar {
public:
    static constexpr int kWidth = 20;

    // "[##########----------]" for a value of 0 to 100 (more counts as 100).
    static std::string bar(unsigned int value);
    // The whole line, without a line end.
    static std::string line(const std::string& receiver, const std::string& channel, const ToolReceiver::Signal& signal,
        const RollingFigures& figures);
};

} // namespace ite::tool
