#pragma once
// What one RTSP client of a stream is fed: its appsrc, its presentation
// times, and how far behind it is. A client that falls behind loses frames
// until the next keyframe, so that what it does get still decodes.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <gst/app/gstappsrc.h>

#include "host/rtsp/ClientTimeline.h"
#include "host/rtsp/LatencyLog.h"
#include "host/stream/SharedFrame.h"
#include "platform/Mutex.h"

namespace qvhost {

class ClientFeed {
public:
    // Frames queued in the client's appsrc at most before it counts as
    // behind (4 s at 25 frames a second), and bytes.
    static constexpr guint64 kMaxQueuedFrames = 100;
    static constexpr guint64 kMaxQueuedBytes = 16u << 20;

    // Takes a reference on source.
    ClientFeed(GstAppSrc* source, std::shared_ptr<LatencyLog> latency);
    ~ClientFeed();
    ClientFeed(const ClientFeed&) = delete;
    ClientFeed& operator=(const ClientFeed&) = delete;

    GstAppSrc* source() const { return source_; }

    // The calls below are made under the stream's mutex, one at a time.
    bool started() const { return started_; }
    // Replays the cached group of pictures and lets live frames follow;
    // false when the appsrc no longer takes buffers.
    bool start(const std::vector<SharedFrame>& cached);
    // Queues a live frame unless the client is behind; false when the
    // client's pipeline has gone.
    bool push(const SharedFrame& frame);
    // Live frames not queued because the client was behind, since its start.
    uint64_t droppedFrames() const { return droppedFrames_; }

    // From the payloader's source pad: a frame's last packet with this
    // presentation time has left.
    void sent(GstClockTime pts);

private:
    struct Pending {
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        std::chrono::steady_clock::time_point deliveredAt;
    };

    bool queue(const SharedFrame& frame, int64_t pts);
    bool behind() const;
    int64_t runningTime() const;

    GstAppSrc* source_;
    std::shared_ptr<LatencyLog> latency_;
    ClientTimeline timeline_;
    bool started_ = false;
    bool waitingForKeyframe_ = true;
    bool fellBehind_ = false; // waiting for a keyframe after being behind
    uint64_t droppedFrames_ = 0;

    ite::Mutex pendingMutex_; // guards pending_ and nextPending_
    std::array<Pending, 64> pending_ GUARDED_BY(pendingMutex_) {}; // live frames on their way through the pipeline
    std::size_t nextPending_ GUARDED_BY(pendingMutex_) = 0;
};

} // namespace qvhost
