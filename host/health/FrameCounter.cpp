#include "host/health/FrameCounter.h"

#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

void FrameCounter::frame(const DeliveredFrame& frame)
{
    if (frame.encoder < 0 || frame.encoder >= kEncoders)
        return;
    // Outside the lock: the scan of the access unit.
    const bool keyframe = frame.encoder == 0 && H264Frame::isKeyframe(frame.data, frame.size);
    ite::MutexLocker lock(mutex_);
    auto found = counts_.find(frame.camera);
    if (found == counts_.end())
        found = counts_.emplace(frame.camera, Counts {}).first;
    Counts& c = found->second;
    ++c.frames[static_cast<std::size_t>(frame.encoder)];
    c.dropMarks += frame.afterGap ? 1 : 0;
    if (frame.encoder == 0) {
        c.bytes += frame.size;
        c.keyframes += keyframe ? 1 : 0;
    }
}

FrameCounter::Counts FrameCounter::take(const std::string& camera)
{
    ite::MutexLocker lock(mutex_);
    const auto found = counts_.find(camera);
    if (found == counts_.end())
        return {};
    Counts c = found->second;
    found->second = Counts {};
    return c;
}

} // namespace qvhost
