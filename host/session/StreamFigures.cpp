#include "host/session/StreamFigures.h"

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

double secondsBetweenFirstAndLast(const StreamFigures::Snapshot& s)
{
    if (!s.firstFrameAfter || !s.lastFrameAfter)
        return 0.0;
    return std::chrono::duration<double>(*s.lastFrameAfter - *s.firstFrameAfter).count();
}

} // namespace

StreamFigures::StreamFigures(Clock::time_point runStart)
    : runStart_(runStart)
{
}

bool StreamFigures::frame(uint64_t size, bool dropMark)
{
    const Clock::duration after = Clock::now() - runStart_;
    ite::MutexLocker lock(mutex_);
    ++figures_.frames;
    figures_.bytes += size;
    figures_.dropMarks += dropMark ? 1 : 0;
    figures_.lastFrameAfter = after;
    if (figures_.firstFrameAfter)
        return false;
    figures_.firstFrameAfter = after;
    return true;
}

void StreamFigures::readerReopened()
{
    ite::MutexLocker lock(mutex_);
    ++figures_.readerReopens;
}

void StreamFigures::missed()
{
    ite::MutexLocker lock(mutex_);
    ++figures_.misses;
}

StreamFigures::Snapshot StreamFigures::snapshot() const
{
    ite::MutexLocker lock(mutex_);
    return figures_;
}

// n frames span n - 1 frame intervals.
double StreamFigures::framesPerSecond(const Snapshot& s)
{
    const double seconds = secondsBetweenFirstAndLast(s);
    return seconds > 0.0 ? static_cast<double>(s.frames - 1) / seconds : 0.0;
}

double StreamFigures::kbitPerSecond(const Snapshot& s)
{
    const double seconds = secondsBetweenFirstAndLast(s);
    return seconds > 0.0 ? static_cast<double>(s.bytes) * 8.0 / 1000.0 / seconds : 0.0;
}

} // namespace qvhost
