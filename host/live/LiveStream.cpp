#include "host/live/LiveStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/H264Frame.h"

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
    std::unique_ptr<Mp4Fragmenter> muxer;
    {
        std::lock_guard lock(muxMutex_);
        stopped_ = true;
        muxer = std::move(muxer_);
        // Stopped here, under muxMutex_ but not mutex_, which its thread takes.
        muxer.reset();
    }
    closeViewers();
}

void LiveStream::closeViewers()
{
    std::lock_guard lock(mutex_);
    for (const auto& viewer : viewers_)
        viewer->close();
    viewers_.clear();
    header_.reset();
    group_.clear();
}

void LiveStream::restart(const SharedFrame& frame)
{
    muxer_.reset();
    closeViewers();
    timeline_ = LiveTimeline();
    parameterSets_ = H264Frame::sequenceParameterSet(frame.bytes->data(), frame.bytes->size());
    {
        std::lock_guard lock(mutex_);
        codecs_ = codecsOf(parameterSets_);
    }
    auto muxer = std::make_unique<Mp4Fragmenter>(
        Mp4Fragmenter::Output { [this](Mp4Fragmenter::Bytes bytes) { header(std::move(bytes)); },
            [this](Mp4Fragmenter::Bytes bytes, bool keyframe) { fragment(std::move(bytes), keyframe); } });
    std::string error;
    if (!muxer->start(error)) {
        std::fprintf(stderr, "qvhost: live: %s\n", error.c_str());
        return;
    }
    muxer_ = std::move(muxer);
}

void LiveStream::frame(const SharedFrame& frame)
{
    std::lock_guard lock(muxMutex_);
    if (stopped_)
        return;
    if (frame.keyframe && frame.parameterSets) {
        const bool fresh = !muxer_ || muxer_->failed()
            || H264Frame::sequenceParameterSet(frame.bytes->data(), frame.bytes->size()) != parameterSets_;
        if (fresh)
            restart(frame);
    }
    if (!muxer_ || muxer_->failed())
        return;
    const LiveTimeline::Times times = timeline_.place(frame.timestamp);
    noteOrigin(frame, times);
    muxer_->push(*frame.bytes, frame.keyframe, times);
}

void LiveStream::noteOrigin(const SharedFrame& frame, const LiveTimeline::Times& times)
{
    using namespace std::chrono;
    const auto deliveredAt = system_clock::now() - (steady_clock::now() - frame.deliveredAt);
    const int64_t origin = duration_cast<microseconds>(deliveredAt.time_since_epoch()).count() - times.pts / 1000;
    if (times.newLine || origin < originMicros_.load())
        originMicros_ = origin;
}

void LiveStream::header(Mp4Fragmenter::Bytes bytes)
{
    std::lock_guard lock(mutex_);
    header_ = std::move(bytes);
}

void LiveStream::fragment(Mp4Fragmenter::Bytes bytes, bool keyframe)
{
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    refusal = Refusal::none;
    if (!header_) {
        refusal = Refusal::noVideo;
        return nullptr;
    }
    if (viewers_.size() >= maxViewers_) {
        refusal = Refusal::full;
        return nullptr;
    }
    auto viewer = std::make_shared<LiveViewer>(header_, group_);
    viewers_.push_back(viewer);
    return viewer;
}

void LiveStream::leave(const std::shared_ptr<LiveViewer>& viewer)
{
    viewer->close();
    std::lock_guard lock(mutex_);
    std::erase(viewers_, viewer);
}

std::string LiveStream::codecs() const
{
    std::lock_guard lock(mutex_);
    return codecs_;
}

std::size_t LiveStream::viewerCount() const
{
    std::lock_guard lock(mutex_);
    return viewers_.size();
}

uint64_t LiveStream::droppedFragments() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace qvhost
