#include "host/record/SegmentRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "host/record/Retention.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentHistory.h"
#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// Until a segment has timed some frames.
constexpr double kAssumedInterval = 0.04;

// Microseconds as track ticks, to the nearest.
int64_t ticksOf(int64_t us)
{
    const int64_t scaled = us * Mp4Segment::kTimescale;
    return (scaled >= 0 ? scaled + 500000 : scaled - 500000) / 1000000;
}

double intervalOf(const SegmentRecorder::Figures& figures)
{
    return figures.framesWritten > 1 && figures.secondsRecorded > 0
        ? figures.secondsRecorded / double(figures.framesWritten)
        : kAssumedInterval;
}

double secondsOf(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

SegmentRecorder::SegmentRecorder(Options options)
    : options_(std::move(options))
{
}

SegmentRecorder::~SegmentRecorder()
{
    close();
}

SegmentRecorder::Figures SegmentRecorder::figures() const
{
    const auto now = options_.now();
    ite::MutexLocker lock(figuresMutex_);
    Figures figures = figures_;
    figures.secondsLost += silenceLost(now);
    return figures;
}

double SegmentRecorder::frameInterval() const
{
    ite::MutexLocker lock(figuresMutex_);
    return intervalOf(figures_);
}

double SegmentRecorder::silenceLost(std::chrono::steady_clock::time_point now) const
{
    if (!lastArrival_ || now - *lastArrival_ <= kSilence)
        return 0;
    return std::max(0.0, secondsOf(now - *lastArrival_) - intervalOf(figures_));
}

void SegmentRecorder::writeFailed()
{
    ite::MutexLocker lock(figuresMutex_);
    ++figures_.writeErrors;
}

void SegmentRecorder::lose(double seconds)
{
    if (seconds <= 0)
        return;
    ite::MutexLocker lock(figuresMutex_);
    figures_.secondsLost += seconds;
}

void SegmentRecorder::frame(const DeliveredFrame& frame)
{
    const int64_t timestamp = static_cast<int64_t>(frame.timestamp);
    const bool keyframe = H264Frame::isKeyframe(frame.data, frame.size);
    const double interval = frameInterval();
    const auto now = options_.now();
    const bool jumped = lastTimestamp_ && std::llabs(timestamp - *lastTimestamp_) > kMaxStep.count();
    // A hole in the timestamps is taken for frames lost without a mark.
    const bool afterGap = gap_.after(frame.timestamp) || frame.afterGap;
    bool silent = false;
    {
        // The silence ends: what figures() counted of it while it lasted
        // becomes lost for good, in one step.
        ite::MutexLocker lock(figuresMutex_);
        silent = lastArrival_ && now - *lastArrival_ > kSilence;
        figures_.secondsLost += silenceLost(now);
        lastArrival_ = now;
    }
    // What the drop mark stands for is lost; the recording goes on from the
    // next keyframe, in the same segment unless the clock moved.
    if (afterGap && lastTimestamp_ && !jumped && !silent)
        lose(double(timestamp - *lastTimestamp_) / 1e6 - interval);
    lastTimestamp_ = timestamp;
    // After a drop mark the buffered frames wait for the next keyframe: the
    // last of them lasts until it, so the file keeps the gap's time.
    if (jumped)
        endSegment();
    if (jumped || afterGap)
        waitForKeyframe_ = true;

    if ((paused_ && now < retryAt_) || (waitForKeyframe_ && !keyframe)) {
        lose(interval);
        return;
    }
    if (keyframe) {
        // Bounded by retention too, so that the segments being written never
        // fill what the limits leave: a finished one can be removed.
        if (segment_.isOpen()
            && (timestamp - segmentStart_ >= options_.segment.count()
                || (options_.retention && segment_.bytes() >= options_.retention->segmentLimit())))
            endSegment();
        if (segment_.isOpen() ? !flushFragment(timestamp) : !startSegment(frame)) {
            lose(interval);
            return;
        }
        waitForKeyframe_ = false;
    }
    if (!segment_.isOpen()) {
        lose(interval);
        return;
    }
    if (!fragment_.empty() && timestamp - fragment_.front().timestamp >= kMaxFragment.count()
        && !flushFragment(timestamp)) {
        lose(interval);
        return;
    }
    fragment_.push_back({ std::vector<uint8_t>(frame.data, frame.data + frame.size), timestamp, keyframe });
}

bool SegmentRecorder::startSegment(const DeliveredFrame& frame)
{
    Mp4Segment::Track track = Mp4Segment::trackOf(frame.data, frame.size);
    // A keyframe without its parameter sets uses the stream's last ones.
    if (!track.parameterSets.empty())
        track_ = track;
    if (track_.parameterSets.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(options_.folder, ec);
    const std::string part = SegmentFiles::freshPart(options_.folder, frame.timestamp);
    if (ec || !segment_.open(part, track_)) {
        writeFailed();
        // A half-made file of ours holds no fragment yet.
        if (!ec)
            ::unlink(part.c_str());
        pause(part, ec ? ec.message() : segment_.error(), {});
        return false;
    }
    if (paused_)
        resumed(part);
    if (options_.history)
        options_.history->begun(options_.camera, options_.encoder, part, static_cast<int64_t>(frame.timestamp));
    timeline_.reset();
    segmentStart_ = static_cast<int64_t>(frame.timestamp);
    segmentEnd_ = 0;
    segmentFirstDecode_.reset();
    segmentFrames_ = 0;
    {
        ite::MutexLocker lock(figuresMutex_);
        ++figures_.segments;
    }
    // Counted among the segments being written, which share the bound.
    if (options_.retention)
        options_.retention->apply();
    return true;
}

bool SegmentRecorder::flushFragment(std::optional<int64_t> next)
{
    if (fragment_.empty() || !segment_.isOpen())
        return segment_.isOpen();
    std::vector<int64_t> presentation;
    presentation.reserve(fragment_.size());
    for (const Buffered& f : fragment_)
        presentation.push_back(ticksOf(f.timestamp - segmentStart_));
    const auto times = timeline_.assign(presentation);
    if (!segmentFirstDecode_)
        segmentFirstDecode_ = times.front().decode;
    const std::optional<int64_t> nextDecode
        = next ? std::optional(timeline_.promiseNext(ticksOf(*next - segmentStart_))) : std::nullopt;
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < fragment_.size(); ++i) {
        // The muxer starts the next fragment where the last frame ends: it
        // lasts until the frame that follows, or at the segment's end as
        // long as the segment's frames last on average.
        const uint64_t frames = segmentFrames_ + i;
        const int64_t duration = i + 1 < times.size() ? times[i + 1].decode - times[i].decode
            : nextDecode                              ? *nextDecode - times[i].decode
            : frames > 0 ? (times[i].decode - *segmentFirstDecode_) / static_cast<int64_t>(frames)
                         : kAssumedInterval * Mp4Segment::kTimescale;
        const Buffered& f = fragment_[i];
        // The file's times start at zero: its first decode time comes before
        // the keyframe's picture when B-frames follow it.
        const int64_t shift = -*segmentFirstDecode_;
        if (!segment_.write(f.data.data(), f.data.size(), times[i].presentation + shift, times[i].decode + shift,
                std::max<int64_t>(duration, 1), f.keyframe, f.timestamp)) {
            failed();
            return false;
        }
        bytes += f.data.size();
        segmentEnd_ = times[i].decode + std::max<int64_t>(duration, 1);
    }
    if (!segment_.flushFragment()) {
        failed();
        return false;
    }
    {
        ite::MutexLocker lock(figuresMutex_);
        figures_.bytes += bytes;
        figures_.framesWritten += fragment_.size();
        figures_.secondsRecorded = closedSeconds_ + double(segmentEnd_ - *segmentFirstDecode_) / Mp4Segment::kTimescale;
    }
    segmentFrames_ += fragment_.size();
    fragment_.clear();
    return true;
}

void SegmentRecorder::failed()
{
    writeFailed();
    const std::string part = segment_.path();
    const std::string cause = segment_.error();
    segment_.abandon();
    // What reached the file up to its last whole fragment stays playable.
    std::string error;
    const auto name = SegmentFiles::tidy(part, error);
    if (!name)
        std::printf("qvhost: %s: cannot tidy %s: %s\n", options_.label.c_str(), part.c_str(), error.c_str());
    else if (!name->empty())
        noteFinished(part, *name);
    lose(double(fragment_.size()) * frameInterval());
    fragment_.clear();
    closedSeconds_ = figures().secondsRecorded;
    pause(part, cause, name.value_or(std::string()));
}

void SegmentRecorder::pause(const std::string& file, const std::string& cause, const std::string& keep)
{
    const bool began = !paused_;
    if (began)
        std::printf(
            "qvhost: %s: cannot write %s: %s; recording paused\n", options_.label.c_str(), file.c_str(), cause.c_str());
    paused_ = true;
    waitForKeyframe_ = true;
    {
        ite::MutexLocker lock(figuresMutex_);
        figures_.paused = true;
        figures_.pauseCause = cause;
    }
    if (began && options_.onPause)
        options_.onPause({ options_.camera, options_.encoder, true, file, cause, options_.wallNow() });
    // The segment the pause has just finished stays: it is the newest.
    const bool madeRoom = options_.retention && options_.retention->apply(keep) > 0;
    retryAt_ = madeRoom ? options_.now() : options_.now() + kRetryPeriod;
}

void SegmentRecorder::resumed(const std::string& file)
{
    std::printf("qvhost: %s: recording resumed in %s\n", options_.label.c_str(), file.c_str());
    paused_ = false;
    {
        ite::MutexLocker lock(figuresMutex_);
        figures_.paused = false;
        figures_.pauseCause.clear();
    }
    if (options_.onPause)
        options_.onPause({ options_.camera, options_.encoder, false, file, {}, options_.wallNow() });
}

void SegmentRecorder::endSegment()
{
    if (!segment_.isOpen())
        return;
    if (!flushFragment(std::nullopt))
        return;
    const std::string part = segment_.path();
    if (!segment_.close()) {
        // The trailer is not needed to play the fragments written.
        writeFailed();
        std::printf(
            "qvhost: %s: cannot close %s: %s\n", options_.label.c_str(), part.c_str(), segment_.error().c_str());
        std::string error;
        SegmentFiles::tidy(part, error);
    } else if (const auto name = SegmentFiles::publish(part)) {
        noteFinished(part, *name);
    } else {
        std::printf("qvhost: %s: cannot rename %s: %s\n", options_.label.c_str(), part.c_str(), std::strerror(errno));
    }
    closedSeconds_ = figures().secondsRecorded;
    if (options_.retention)
        options_.retention->apply();
}

void SegmentRecorder::noteFinished(const std::string& part, const std::string& path)
{
    if (options_.history)
        options_.history->renamed(options_.camera, options_.encoder, part, path);
    ite::MutexLocker lock(figuresMutex_);
    if (figures_.firstSegment.empty())
        figures_.firstSegment = path;
}

void SegmentRecorder::close()
{
    {
        // A silence up to the end stays lost, as much as figures() showed
        // of it; the next frame starts afresh.
        const auto now = options_.now();
        ite::MutexLocker lock(figuresMutex_);
        figures_.secondsLost += silenceLost(now);
        lastArrival_.reset();
    }
    endSegment();
    fragment_.clear();
}

} // namespace qvhost
