#include "sim/RcInbox.h"

namespace ite::sim {

void RcInbox::put(const RcFrame& frame)
{
    std::lock_guard lock(mutex_);
    if (frames_.size() >= kMaxFrames)
        frames_.pop_front();
    frames_.push_back(frame);
}

std::vector<RcFrame> RcInbox::take()
{
    std::lock_guard lock(mutex_);
    std::vector<RcFrame> frames(frames_.begin(), frames_.end());
    frames_.clear();
    return frames;
}

} // namespace ite::sim
