#include "host/live/LiveStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// "avc1." and the profile, its compatibility flags and the level, as MSE
// wants the codec named.
std::string codecsOf(const std::vector<uint8_t>& sps)
{
    if (sps.size() < 4)
        return "avc1.42e01e";
    char text[16];
    std::snprintf(text, sizeof text, "avc1.%02x%02x%02x", sps[1], sps[2], sps[3]);
    return text;
}

std::vector<uint8_t> parameterSetsOf(const SharedFrame& frame)
{
    return H264Frame::sequenceParameterSet(frame.bytes->data(), frame.bytes->size());
}

} // namespace

LiveStream::LiveStream(std::size_t maxViewers)
    : maxViewers_(maxViewers)
{
}

LiveStream::~LiveStream()
{
    stop();
}

void LiveStream::stop()
{
    ite::MutexLocker lock(muxMutex_);
    stopped_ = true;
    stopMuxer();
}

void LiveStream::stopMuxer()
{
    // Stopped under muxMutex_ but not mutex_, which its thread takes.
    muxer_.reset();
    ite::MutexLocker lock(mutex_);
    for (const auto& viewer : viewers_)
        viewer->close();
    viewers_.clear();
    header_.reset();
    group_.clear();
}

bool LiveStream::startMuxer()
{
    const std::vector<SharedFrame>& cached = cache_.frames();
    if (cached.empty())
        return false;
    timeline_ = LiveTimeline();
    gap_.reset();
    waitForKeyframe_ = false;
    parameterSets_ = parameterSetsOf(cached.front());
    {
        ite::MutexLocker lock(mutex_);
        codecs_ = codecsOf(parameterSets_);
    }
    auto muxer = std::make_unique<Mp4Fragmenter>(
        Mp4Fragmenter::Output { [this](Mp4Fragmenter::Bytes bytes) { header(std::move(bytes)); },
            [this](Mp4Fragmenter::Bytes bytes, bool keyframe) { fragment(std::move(bytes), keyframe); } });
    std::string error;
    if (!muxer->start(error)) {
        std::fprintf(stderr, "qvhost: live: %s\n", error.c_str());
        return false;
    }
    muxer_ = std::move(muxer);
    for (const SharedFrame& frame : cached)
        push(frame);
    return true;
}

void LiveStream::push(const SharedFrame& frame)
{
    const LiveTimeline::Times times = timeline_.place(frame.timestamp);
    using namespace std::chrono;
    const auto deliveredAt = system_clock::now() - (steady_clock::now() - frame.deliveredAt);
    const int64_t origin = duration_cast<microseconds>(deliveredAt.time_since_epoch()).count() - times.pts / 1000;
    if (times.newLine || origin < originMicros_.load())
        originMicros_ = origin;
    muxer_->push(*frame.bytes, frame.keyframe, times);
}

void LiveStream::frame(const SharedFrame& frame)
{
    ite::MutexLocker lock(muxMutex_);
    if (stopped_)
        return;
    cache_.add(frame);
    if (!muxer_)
        return;
    // New parameter sets need a new header, which a player takes only from
    // the start: its viewers start again.
    const bool changed = frame.keyframe && frame.parameterSets && parameterSetsOf(frame) != parameterSets_;
    if (changed || muxer_->failed())
        return stopMuxer();
    // After a drop mark or a hole in the timestamps the frames up to the
    // next keyframe lack their reference pictures.
    if (gap_.after(frame.timestamp) || frame.afterGap)
        waitForKeyframe_ = true;
    if (waitForKeyframe_ && !frame.keyframe)
        return;
    waitForKeyframe_ = false;
    push(frame);
}

void LiveStream::header(Mp4Fragmenter::Bytes bytes)
{
    {
        ite::MutexLocker lock(mutex_);
        header_ = std::move(bytes);
    }
    headerReady_.notifyAll();
}

void LiveStream::fragment(Mp4Fragmenter::Bytes bytes, bool keyframe)
{
    ite::MutexLocker lock(mutex_);
    if (keyframe)
        group_.clear();
    if (!group_.empty() || keyframe)
        group_.push_back(bytes);
    if (group_.size() > kMaxGroupFragments)
        group_.clear();
    for (const auto& viewer : viewers_)
        if (!viewer->push(bytes, keyframe))
            ++dropped_;
}

std::shared_ptr<LiveViewer> LiveStream::open(Refusal& refusal)
{
    refusal = Refusal::noVideo;
    {
        ite::MutexLocker muxLock(muxMutex_);
        if (stopped_ || (!muxer_ && !startMuxer()))
            return nullptr;
    }
    // The header comes from the muxer's thread within milliseconds; the
    // encoder's thread is not held meanwhile.
    ite::MutexLocker lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + kHeaderWait;
    while (header_ == nullptr)
        if (headerReady_.waitUntil(mutex_, deadline) == std::cv_status::timeout)
            break;
    if (header_ == nullptr)
        return nullptr;
    if (viewers_.size() >= maxViewers_) {
        refusal = Refusal::full;
        return nullptr;
    }
    refusal = Refusal::none;
    auto viewer = std::make_shared<LiveViewer>(header_, group_);
    viewers_.push_back(viewer);
    return viewer;
}

void LiveStream::leave(const std::shared_ptr<LiveViewer>& viewer)
{
    viewer->close();
    ite::MutexLocker muxLock(muxMutex_);
    bool last = false;
    {
        ite::MutexLocker lock(mutex_);
        const auto before = viewers_.size();
        std::erase(viewers_, viewer);
        last = before > 0 && viewers_.empty();
    }
    // Nobody watches: no muxing until the next viewer.
    if (last)
        stopMuxer();
}

std::string LiveStream::codecs() const
{
    ite::MutexLocker lock(mutex_);
    return codecs_;
}

std::size_t LiveStream::viewerCount() const
{
    ite::MutexLocker lock(mutex_);
    return viewers_.size();
}

uint64_t LiveStream::droppedFragments() const
{
    ite::MutexLocker lock(mutex_);
    return dropped_;
}

} // namespace qvhost
