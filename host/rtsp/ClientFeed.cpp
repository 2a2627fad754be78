#include "host/rtsp/ClientFeed.h"

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

void releaseBytes(gpointer bytes)
{
    delete static_cast<SharedBytes*>(bytes);
}

// A buffer over the shared bytes: every client's buffer points at the one
// copy made on delivery.
GstBuffer* wrap(const SharedFrame& frame, int64_t pts)
{
    auto* owner = new SharedBytes(frame.bytes);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(frame.bytes->data()),
        frame.bytes->size(), 0, frame.bytes->size(), owner, releaseBytes);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(pts);
    if (!frame.keyframe)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    return buffer;
}

} // namespace

ClientFeed::ClientFeed(GstAppSrc* source, std::shared_ptr<LatencyLog> latency)
    : source_(GST_APP_SRC(gst_object_ref(source)))
    , latency_(std::move(latency))
{
}

ClientFeed::~ClientFeed()
{
    gst_object_unref(source_);
}

int64_t ClientFeed::runningTime() const
{
    // Nothing before the pipeline first plays: its clock starts later.
    const GstClockTime now = gst_element_get_current_running_time(GST_ELEMENT(source_));
    return GST_CLOCK_TIME_IS_VALID(now) ? static_cast<int64_t>(now) : 0;
}

bool ClientFeed::queue(const SharedFrame& frame, int64_t pts)
{
    return gst_app_src_push_buffer(source_, wrap(frame, pts)) == GST_FLOW_OK;
}

bool ClientFeed::start(const std::vector<SharedFrame>& cached)
{
    started_ = true;
    if (cached.empty())
        return true;
    waitingForKeyframe_ = false;
    const std::vector<int64_t> times = timeline_.replay(cached, runningTime());
    for (std::size_t i = 0; i < cached.size(); ++i)
        if (!queue(cached[i], times[i]))
            return false;
    return true;
}

bool ClientFeed::behind() const
{
    return gst_app_src_get_current_level_buffers(source_) >= kMaxQueuedFrames
        || gst_app_src_get_current_level_bytes(source_) >= kMaxQueuedBytes;
}

bool ClientFeed::push(const SharedFrame& frame)
{
    if (behind()) {
        waitingForKeyframe_ = true;
        fellBehind_ = true;
        ++droppedFrames_;
        return true;
    }
    if (waitingForKeyframe_) {
        if (!frame.keyframe) {
            droppedFrames_ += fellBehind_ ? 1 : 0;
            return true;
        }
        waitingForKeyframe_ = false;
        fellBehind_ = false;
    }
    const int64_t pts = timeline_.live(frame, runningTime());
    {
        ite::MutexLocker lock(pendingMutex_);
        pending_[nextPending_] = { static_cast<GstClockTime>(pts), frame.deliveredAt };
        nextPending_ = (nextPending_ + 1) % pending_.size();
    }
    return queue(frame, pts);
}

void ClientFeed::sent(GstClockTime pts)
{
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deliveredAt;
    {
        ite::MutexLocker lock(pendingMutex_);
        Pending* found = nullptr;
        for (Pending& pending : pending_)
            if (pending.pts == pts)
                found = &pending;
        if (!found)
            return;
        deliveredAt = found->deliveredAt;
        found->pts = GST_CLOCK_TIME_NONE;
    }
    latency_->add(now - deliveredAt);
}

} // namespace qvhost
