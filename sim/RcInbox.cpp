/*
 * Queues packets between a putting and a taking thread; both calls lock, and take() empties the
 * queue, returning the packets oldest first.
 */
#include "sim/RcInbox.h"

#include "platform/MutexLocker.h"

namespace ite::sim {

void RcInbox::put(const RcFrame& frame)
{
    MutexLocker lock(mutex_);
    if (frames_.size() >= kMaxFrames)
        frames_.pop_front();
    frames_.push_back(frame);
}

std::vector<RcFrame> RcInbox::take()
{
    MutexLocker lock(mutex_);
    std::vector<RcFrame> frames(frames_.begin(), frames_.end());
    frames_.clear();
    return frames;
}

} // namespace ite::sim
