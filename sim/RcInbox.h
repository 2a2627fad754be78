#pragma once
// The RC packets a transmitter has put on the air for one listening
// receiver, until that receiver's stream takes them. Bounded: a listener
// that does not read loses the oldest.

#include <deque>
#include <vector>

#include "platform/Mutex.h"
#include "sim/RcFrame.h"

namespace ite::sim {

class RcInbox {
public:
    static constexpr std::size_t kMaxFrames = 256;

    explicit RcInbox(uint32_t frequencyKHz)
        : frequencyKHz_(frequencyKHz)
    {
    }

    // Where the listener is tuned.
    uint32_t frequencyKHz() const { return frequencyKHz_; }
    void put(const RcFrame& frame);
    std::vector<RcFrame> take();

private:
    const uint32_t frequencyKHz_;
    // Guards frames_: the transmitter puts, the listener's reader takes.
    Mutex mutex_;
    std::deque<RcFrame> frames_ GUARDED_BY(mutex_);
};

} // namespace ite::sim
