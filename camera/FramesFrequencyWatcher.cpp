#include "camera/FramesFrequencyWatcher.h"

#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"

namespace ite::aux {

FramesFrequencyWatcher::FramesFrequencyWatcher(int limit)
    : limit_(limit)
{
}

// The first window counts its opening frame; later windows start with the
// frame that closed the previous one uncounted.
void FramesFrequencyWatcher::gotFrame()
{
    const int64_t now
        = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::get().steadyNow().time_since_epoch()).count();
    if (windowStart_ == kNoWindow) {
        windowStart_ = now;
        frames_ = 1;
        return;
    }
    ++frames_;
    const int64_t elapsedMs = (now - windowStart_) / 1000000;
    if (elapsedMs < 1000)
        return;
    const int64_t rate = static_cast<int64_t>(frames_) * 1000 / elapsedMs;
    if (rate > limit_) {
        // One write: the receiver's threads print meanwhile.
        Diagnostics::rez(Diagnostics::Level::Warning, "Frames per second overflow detected: " + std::to_string(rate));
        overflow_ = true;
    }
    windowStart_ = now;
    frames_ = 0;
}

} // namespace ite::aux
