/*
 * Stands between the muxer's thread and one connection as a bounded queue. push() refuses at once
 * rather than wait for room, next() blocks for a limited time, and close() wakes next() but leaves
 * what is queued to be drained.
 */
#include "host/live/LiveViewer.h"

#include "platform/MutexLocker.h"

namespace qvhost {

LiveViewer::LiveViewer(Bytes header, const std::vector<Bytes>& group)
{
    queuedBytes_ = header->size();
    queue_.push_back(std::move(header));
    for (const Bytes& fragment : group) {
        queue_.push_back(fragment);
        queuedBytes_ += fragment->size();
    }
    // Without a group, the first fragment must be a keyframe.
    waitingForKeyframe_ = group.empty();
}

bool LiveViewer::push(const Bytes& fragment, bool keyframe)
{
    {
        ite::MutexLocker lock(mutex_);
        if (closed_)
            return false;
        // At 50 queued fragments, or past 8 MiB with this one, even a keyframe is refused, and the
        // viewer then waits for the next keyframe that fits.
        const bool behind = queue_.size() >= kMaxQueuedFragments || queuedBytes_ + fragment->size() > kMaxQueuedBytes;
        if (behind) {
            waitingForKeyframe_ = true;
            behind_ = true;
            return false;
        }
        if (waitingForKeyframe_) {
            // False only after falling behind, as LiveStream::fragment() counts each false as a
            // drop.
            if (!keyframe)
                return !behind_;
            waitingForKeyframe_ = false;
            behind_ = false;
        }
        queue_.push_back(fragment);
        queuedBytes_ += fragment->size();
    }
    ready_.notifyOne();
    return true;
}

void LiveViewer::close()
{
    {
        ite::MutexLocker lock(mutex_);
        closed_ = true;
    }
    ready_.notifyAll();
}

std::optional<LiveViewer::Bytes> LiveViewer::next(std::chrono::milliseconds wait)
{
    ite::MutexLocker lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (queue_.empty() && !closed_)
        if (ready_.waitUntil(mutex_, deadline) == std::cv_status::timeout)
            break;
    if (queue_.empty())
        return std::nullopt;
    Bytes bytes = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= bytes->size();
    return bytes;
}

bool LiveViewer::closed() const
{
    ite::MutexLocker lock(mutex_);
    // Tells an ended viewer from a next() that merely timed out.
    return closed_ && queue_.empty();
}

} // namespace qvhost
