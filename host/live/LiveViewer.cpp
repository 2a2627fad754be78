#include "host/live/LiveViewer.h"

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
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        const bool behind = queue_.size() >= kMaxQueuedFragments || queuedBytes_ + fragment->size() > kMaxQueuedBytes;
        if (behind) {
            waitingForKeyframe_ = true;
            behind_ = true;
            return false;
        }
        if (waitingForKeyframe_) {
            if (!keyframe)
                return !behind_;
            waitingForKeyframe_ = false;
            behind_ = false;
        }
        queue_.push_back(fragment);
        queuedBytes_ += fragment->size();
    }
    ready_.notify_one();
    return true;
}

void LiveViewer::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::optional<LiveViewer::Bytes> LiveViewer::next(std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty())
        return std::nullopt;
    Bytes bytes = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= bytes->size();
    return bytes;
}

bool LiveViewer::closed() const
{
    std::lock_guard lock(mutex_);
    return closed_ && queue_.empty();
}

} // namespace qvhost
