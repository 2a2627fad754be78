#pragma once
// `record RX --channel N --seconds S FILE`: the transport stream of a channel
// as the receiver delivers it, in whole packets, into a file that an
// emulated transmitter can replay.

#include <string>

namespace ite::tool {

class Console;
enum class ExitCode : int;

class RecordCommand {
public:
    struct Options {
        std::string receiver;
        unsigned int channel = 0;
        double seconds = 0;
        std::string file;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
