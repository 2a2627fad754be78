#pragma once
// `set RX --channel N`: after the start-up exchange, changes the
// transmitter's on-screen display text and/or moves it to another channel,
// each confirmed by the transmitter's reply.

#include <cstdint>
#include <optional>
#include <string>

namespace ite::tool {

class Console;
enum class ExitCode : int;

class SetCommand {
public:
    struct Options {
        std::string receiver;
        unsigned int channel = 0;
        std::optional<uint16_t> txID;
        std::optional<std::string> osdText;
        std::optional<unsigned int> moveTo;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
