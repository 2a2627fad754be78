#pragma once
// `scan RX`: each channel in turn with its lock, strength, quality and every
// transmitter id heard in its RC packets.

#include <string>
#include <vector>

namespace ite::tool {

class Console;
enum class ExitCode : int;

class ScanCommand {
public:
    struct Options {
        std::string receiver;
        // Channel indexes in the order to scan; empty for the whole table.
        std::vector<unsigned int> channels;
        bool json = false;
    };

    // Ok when a transmitter was heard, NoTransmitter when channels locked
    // but none was, NoLock when no channel locked.
    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
