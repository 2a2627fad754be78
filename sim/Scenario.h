#pragma once
// A scenario: which emulated receivers exist, what each hears of its own,
// and the transmitters on the air they share. Read from a text file (format
// in sim/README.md) or built in.

#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Air.h"
#include "sim/Link.h"
#include "sim/Overlap.h"
#include "sim/Pacing.h"
#include "sim/RcAccount.h"
#include "sim/ScenarioEvent.h"
#include "sim/TransmitterFaults.h"

namespace ite::sim {

struct Scenario {
    struct Broadcast {
        uint32_t frequencyKHz = 0;
        uint16_t bandwidthKHz = 6000;
        Signal signal;
        std::string file; // empty: a signal without a stream
        bool loop = false;
    };
    struct ReceiverEntry {
        uint16_t id = 0;
        std::vector<Broadcast> broadcasts;
    };
    struct Video {
        uint16_t pid;
        std::string file; // a transport stream with H.264 on pid
    };
    struct TransmitterSpec {
        uint16_t id = 0;
        int channel = 0;
        // Receivers with a link of their own, and the link of all others
        // (none: only those hear it).
        std::map<uint16_t, Link> links;
        std::optional<Link> others;
        std::vector<Video> video;
        std::string replay; // a recording played instead of the video
        bool replayLoop = false;
        std::chrono::milliseconds rcPeriod { 1000 };
        RcAccount account;
        TransmitterFaults faults;
    };

    // The committed fixture's two encoders, on PIDs 0x111 and 0x131.
    static std::vector<Video> defaultVideo();
    // Receivers 0 and 1 and transmitters 466 on channel 0 and 467 on
    // channel 1, each heard by both receivers at different strengths and
    // sending the default video, paced in real time.
    static Scenario builtIn();
    // Relative file names are taken from baseDir. Bad lines are skipped and
    // reported in errors.
    static Scenario parse(std::istream& in, const std::string& baseDir);
    // The built-in scenario, with an error, when the file cannot be read.
    static Scenario load(const std::string& path);

    std::vector<ReceiverEntry> receivers;
    std::vector<TransmitterSpec> transmitters;
    Pacing pacing = Pacing::RealTime;
    Overlap overlap = Overlap::Mixed;
    // The timed changes, in the order of their times (lines of one time in
    // file order).
    std::vector<ScenarioEvent> events;
    // "line N: what is wrong", one per bad line.
    std::vector<std::string> errors;
};

} // namespace ite::sim
