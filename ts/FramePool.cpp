#include "ts/FramePool.h"

#include <algorithm>

namespace ite {

namespace {

// The data keep their bytes as room for the frame writer, which writes over
// them from the start.
void makeEmpty(ContentPacket& frame)
{
    if (frame.data.capacity() > FramePool::kMaxKeptBytes) {
        ContentPacket::Bytes fresh;
        fresh.reserve(ContentPacket::kReservedBytes);
        frame.data.swap(fresh);
    }
    frame.started = false;
    frame.transportErrors = 0;
    frame.flags = 0;
    frame.pts = 0;
    frame.timestamp = 0;
}

} // namespace

std::shared_ptr<ContentPacket> FramePool::take()
{
    if (++taken_ == kPeriod)
        shed();
    const std::size_t count = frames_.size();
    for (std::size_t at = 0; at < count; ++at) {
        // Only the pool holds it, and only this thread hands out new
        // references. Copying the pointer is an acquiring increment of the
        // count the last consumer released, so its use of the frame
        // happens before the frame is emptied here.
        if (frames_[at].use_count() == 1) {
            std::shared_ptr<ContentPacket> frame = frames_[at];
            used_[current_] = std::max(used_[current_], at + 1);
            makeEmpty(*frame);
            return frame;
        }
    }
    auto frame = std::make_shared<ContentPacket>();
    if (count < kCapacity) {
        frames_.push_back(frame);
        used_[current_] = frames_.size();
    }
    return frame;
}

void FramePool::shed()
{
    // A frame beyond that need which a consumer still holds stays, and so
    // does every frame before it: positions are kept for the frames in use.
    const std::size_t need = *std::max_element(used_.begin(), used_.end());
    std::size_t keep = frames_.size();
    while (keep > need && frames_[keep - 1].use_count() == 1)
        --keep;
    frames_.resize(keep);
    taken_ = 0;
    current_ = (current_ + 1) % kPeriodsRemembered;
    used_[current_] = 0;
}

} // namespace ite
