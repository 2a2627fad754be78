#include "host/stream/GopCache.h"

namespace qvhost {

void GopCache::clear()
{
    frames_.clear();
    bytes_ = 0;
}

void GopCache::add(const SharedFrame& frame)
{
    if (frame.keyframe && frame.parameterSets) {
        clear();
    } else if (frame.keyframe && !frames_.empty()) {
        // A keyframe without parameter sets still needs those of the group's
        // first frame: keep that frame and start again from here.
        frames_.resize(1);
        bytes_ = frames_.front().bytes->size();
    } else if (frames_.empty() || frame.afterGap) {
        // Nothing to decode from, or a hole in the group: wait for the next
        // keyframe.
        clear();
        return;
    }
    frames_.push_back(frame);
    bytes_ += frame.bytes->size();
    if (frames_.size() > kMaxFrames || bytes_ > kMaxBytes)
        clear();
}

} // namespace qvhost
