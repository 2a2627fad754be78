#pragma once
// A scenario: which emulated receivers exist and what each hears. Read from a
// text file (format in sim/README.md) or built in.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "sim/Air.h"

namespace ite::sim {

struct Scenario {
    struct Broadcast {
        uint32_t frequencyKHz = 0;
        uint16_t bandwidthKHz = 6000;
        Signal signal;
        std::string file; // empty: a signal without a stream
        bool loop = false;
    };
    struct ReceiverSpec {
        uint16_t id = 0;
        std::vector<Broadcast> broadcasts;
    };

    // Receivers 0 and 1 with nothing on the air.
    static Scenario builtIn();
    // Relative file names are taken from baseDir. Bad lines are skipped and
    // reported in errors.
    static Scenario parse(std::istream& in, const std::string& baseDir);
    // The built-in scenario, with an error, when the file cannot be read.
    static Scenario load(const std::string& path);

    std::vector<ReceiverSpec> receivers;
    // "line N: what is wrong", one per bad line.
    std::vector<std::string> errors;
};

} // namespace ite::sim
