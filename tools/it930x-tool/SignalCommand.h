#pragma once
// `signal RX --channel N`: live statistics once a second — lock, presence,
// strength and quality with their rolling least, mean and greatest, the
// transport-stream packet rate, and per PID the packet rate with the
// continuity-counter and transport errors counted so far; or, for aiming an
// antenna, the signal alone as a bar.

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
        // Reports at most (0: no bound).
        unsigned int count = 0;
        // The rolling figures are over the last this many reports.
        unsigned int window = 10;
        // One JSON object a line, one line a report.
        bool json = false;
        // One line with bars, drawn again in place on a terminal.
        bool bar = false;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
