#pragma once
// What one live viewer of a stream is sent: the initialization segment, then
// fragments, queued by the muxer's thread without waiting and taken by the
// viewer's connection. A viewer that falls behind loses fragments until the
// next keyframe that finds room, so that what it gets still decodes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"

namespace qvhost {

class LiveViewer {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // Fragments queued at most before the viewer counts as behind (2 s at
    // 25 frames a second), and bytes.
    static constexpr std::size_t kMaxQueuedFragments = 50;
    static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

    // Queues the initialization segment and the fragments of the current
    // group of pictures (empty, or starting with a keyframe).
    LiveViewer(Bytes header, const std::vector<Bytes>& group);

    // Queues a fragment unless the viewer is behind; false when it was
    // dropped for that (not when a viewer that came without a group waits
    // for its first keyframe).
    bool push(const Bytes& fragment, bool keyframe);
    // Ends the viewer: next() returns what is queued, then nothing.
    void close();

    // The next bytes to send; nullopt after the wait with nothing queued,
    // or once closed and drained (closed() then tells).
    std::optional<Bytes> next(std::chrono::milliseconds wait);
    bool closed() const;

private:
    // Guards queue_, queuedBytes_, waitingForKeyframe_, behind_ and closed_.
    mutable ite::Mutex mutex_;
    ite::ConditionVariable ready_;
    std::deque<Bytes> queue_ GUARDED_BY(mutex_);
    std::size_t queuedBytes_ GUARDED_BY(mutex_) = 0;
    bool waitingForKeyframe_ GUARDED_BY(mutex_) = false;
    bool behind_ GUARDED_BY(mutex_) = false; // waiting for a keyframe after being behind
    bool closed_ GUARDED_BY(mutex_) = false;
};

} // namespace qvhost
