#pragma once
// `info RX --channel N`: runs the transmitter's start-up exchange, whose
// reply dumps show its configuration, and ends with a short summary.

#include <cstdint>
#include <optional>
#include <string>

namespace ite::tool {

class Console;
enum class ExitCode : int;

class InfoCommand {
public:
    struct Options {
        std::string receiver;
        unsigned int channel = 0;
        // The transmitter to ask when several share the channel.
        std::optional<uint16_t> txID;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
