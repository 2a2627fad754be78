#pragma once
// What a run asks of every encoder stream besides recording it: a frame log
// to check the frames against what was sent, and a host slower than the
// stream.

#include <chrono>

namespace qvhost {

struct StreamChecks {
    // A frame log (FrameLog.h) beside the recording, its extension ".frames"
    // instead of the recording's.
    bool frameLog = false;
    // A pause after each frame.
    std::chrono::milliseconds readDelay {};
};

} // namespace qvhost
