#pragma once
// Whether a frame of one encoder's stream follows an outage. The frames a
// camera delivers come from one run of one receiver's device reader at a
// time; a frame from another run than the last one delivered (another
// receiver, or the same one after its reader was replaced or its search
// found the transmitter again) follows frames that never came, whatever
// stream reader of the host hands it out.

#include <atomic>
#include <cstdint>

namespace ite {

class StreamContinuity {
public:
    // Notes a frame of run (DevReader::run) as delivered; true when an
    // earlier frame came from another run. Any host thread.
    bool afterGap(uint64_t run);

private:
    // The run of the last frame delivered; 0 before the first.
    std::atomic<uint64_t> last_ { 0 };
};

} // namespace ite
