#pragma once
// `signal RX --channel N`: live statistics once a second — lock, strength,
// quality, the transport-stream packet rate, and per PID the packet rate
// with the continuity-counter and transport errors counted so far.

#include <string>

namespace ite::tool {

class Console;
enum class ExitCode : int;

class SignalCommand {
public:
    struct Options {
        std::string receiver;
        unsigned int channel = 0;
        // 0: until interrupted.
        double seconds = 0;
        // One JSON object a line, one line a report.
        bool json = false;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
