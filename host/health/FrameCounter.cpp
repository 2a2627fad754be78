#include "host/health/FrameCounter.h"

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// Whether the access unit's first slice is an IDR slice: the units before it
// (delimiter, parameter sets, SEI) are short, so the slice data, most of the
// frame, is never read.
bool firstSliceIsIdr(const uint8_t* data, std::size_t size)
{
    constexpr int kNonIdrSlice = 1;
    constexpr int kIdrSlice = 5;
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int type = data[i + 3] & 0x1F;
        if (type >= kNonIdrSlice && type <= kIdrSlice)
            return type == kIdrSlice;
        i += 2;
    }
    return false;
}

} // namespace

void FrameCounter::frame(const DeliveredFrame& frame)
{
    if (frame.encoder < 0 || frame.encoder >= kEncoders)
        return;
    const bool keyframe = frame.encoder == 0 && firstSliceIsIdr(frame.data, frame.size);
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
