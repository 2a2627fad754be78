#include "ts/FramePool.h"

namespace ite {

namespace {

// The data keep their bytes as room for the frame writer, which writes over
// them from the start.
void makeEmpty(ContentPacket& frame)
{
    if (frame.data.capacity() > FramePool::kMaxKeptBytes) {
        std::vector<uint8_t> fresh;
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
    const std::size_t count = frames_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (next_ + i) % count;
        // Only the pool holds it, and only this thread hands out new
        // references. Copying the pointer is an acquiring increment of the
        // count the last consumer released, so its use of the frame
        // happens before the frame is emptied here.
        if (frames_[at].use_count() == 1) {
            std::shared_ptr<ContentPacket> frame = frames_[at];
            next_ = at + 1;
            makeEmpty(*frame);
            return frame;
        }
    }
    auto frame = std::make_shared<ContentPacket>();
    if (count < kCapacity)
        frames_.push_back(frame);
    return frame;
}

} // namespace ite
