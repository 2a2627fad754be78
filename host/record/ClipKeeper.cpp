#include "host/record/ClipKeeper.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/base/FileNames.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentFrames.h"
#include "host/record/SegmentHistory.h"
#include "host/record/SegmentRecorder.h"
#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace fs = std::filesystem;

namespace {

int64_t microsOf(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::string utcText(int64_t us)
{
    const std::time_t seconds = static_cast<std::time_t>(us / 1000000);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

struct ClipKeeper::Clip {
    std::unique_ptr<SegmentRecorder> writer;
    int64_t atUs;
    int64_t endUs;
};

struct ClipKeeper::Encoder {
    explicit Encoder(std::chrono::microseconds span)
        : ring(span, kMaxRingBytes)
    {
    }
    FrameRing ring;
    std::vector<Clip> clips;
};

ClipKeeper::ClipKeeper(Options options)
    : options_(std::move(options))
{
}

ClipKeeper::~ClipKeeper()
{
    close();
}

std::string ClipKeeper::folder(const std::string& outDir)
{
    return outDir + "/clips";
}

std::vector<std::string> ClipKeeper::written() const
{
    ite::MutexLocker lock(mutex_);
    return written_;
}

ClipKeeper::Encoder& ClipKeeper::encoderOf(const std::string& camera, int encoder)
{
    ite::MutexLocker lock(mutex_);
    std::unique_ptr<Encoder>& slot = encoders_[{ camera, encoder }];
    if (!slot)
        slot = std::make_unique<Encoder>(
            options_.history ? std::chrono::microseconds(kTail) : std::chrono::microseconds(options_.before));
    return *slot;
}

void ClipKeeper::request(const std::string& camera, int encoder, std::chrono::system_clock::time_point at)
{
    ite::MutexLocker lock(mutex_);
    for (int n = 0; n < options_.encoders; ++n)
        if (encoder == kAllEncoders || encoder == n)
            pending_[{ camera, n }].push_back(microsOf(at));
}

void ClipKeeper::frame(const DeliveredFrame& frame)
{
    Encoder& state = encoderOf(frame.camera, frame.encoder);
    std::vector<int64_t> requests;
    {
        ite::MutexLocker lock(mutex_);
        if (const auto found = pending_.find({ frame.camera, frame.encoder }); found != pending_.end()) {
            requests.swap(found->second);
            pending_.erase(found);
        }
    }
    for (const int64_t at : requests)
        start(state, frame, at);
    // A clip ends at the first keyframe from its end on, so that its last
    // group of pictures is whole.
    const bool keyframe = H264Frame::isKeyframe(frame.data, frame.size);
    for (auto clip = state.clips.begin(); clip != state.clips.end();) {
        if (keyframe && static_cast<int64_t>(frame.timestamp) >= clip->endUs) {
            finish(*clip);
            clip = state.clips.erase(clip);
            continue;
        }
        clip->writer->frame(frame);
        ++clip;
    }
    state.ring.push(frame.data, frame.size, static_cast<int64_t>(frame.timestamp), keyframe);
}

std::vector<FrameRing::Frame> ClipKeeper::preRoll(
    const Encoder& state, const DeliveredFrame& frame, int64_t fromUs) const
{
    if (!options_.history)
        return state.ring.from(fromUs);
    // From the last segment begun at or before fromUs on.
    const std::vector<SegmentHistory::Segment> segments = options_.history->recent(frame.camera, frame.encoder);
    std::size_t first = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].startUs <= fromUs)
            first = i;
    std::vector<FrameRing::Frame> frames;
    for (std::size_t i = first; i < segments.size(); ++i)
        if (!SegmentFrames::read(segments[i].path, segments[i].startUs, fromUs, frames))
            // Finished meanwhile: under its final name.
            SegmentFrames::read(SegmentFiles::finalName(segments[i].path), segments[i].startUs, fromUs, frames);
    // What the recorder holds yet, from memory: joined where the tail's
    // first frame is on disk.
    const std::vector<FrameRing::Frame> tail = state.ring.from(fromUs);
    if (frames.empty() || tail.empty())
        return frames.empty() ? tail : frames;
    for (std::size_t k = frames.size(); k-- > 0;)
        if (frames[k].timestamp == tail.front().timestamp) {
            frames.resize(k);
            break;
        }
    frames.insert(frames.end(), tail.begin(), tail.end());
    return frames;
}

void ClipKeeper::start(Encoder& state, const DeliveredFrame& frame, int64_t atUs)
{
    const int64_t fromUs = atUs - std::chrono::microseconds(options_.before).count();
    const std::string label = "clip of camera " + frame.camera + " encoder " + std::to_string(frame.encoder);
    SegmentRecorder::Options writer { SegmentFiles::folder(
                                          folder(options_.outDir), safeFileID(frame.camera), frame.encoder),
        label, options_.before + options_.after + std::chrono::minutes(1) };
    writer.camera = frame.camera;
    writer.encoder = frame.encoder;
    Clip clip { std::make_unique<SegmentRecorder>(writer), atUs,
        atUs + std::chrono::microseconds(options_.after).count() };
    for (const FrameRing::Frame& f : preRoll(state, frame, fromUs)) {
        if (f.keyframe && f.timestamp >= clip.endUs) {
            finish(clip);
            return;
        }
        clip.writer->frame({ frame.camera, frame.encoder, f.data.data(), f.data.size(),
            static_cast<uint64_t>(f.timestamp), false, frame.deliveredAt });
    }
    state.clips.push_back(std::move(clip));
}

void ClipKeeper::finish(Clip& clip)
{
    clip.writer->close();
    const std::string path = clip.writer->figures().firstSegment;
    if (path.empty())
        return;
    std::printf("qvhost: clip around %s: %s\n", utcText(clip.atUs).c_str(), path.c_str());
    ite::MutexLocker lock(mutex_);
    written_.push_back(path);
}

void ClipKeeper::close()
{
    std::vector<Encoder*> encoders;
    {
        ite::MutexLocker lock(mutex_);
        for (auto& [key, state] : encoders_)
            encoders.push_back(state.get());
    }
    for (Encoder* state : encoders) {
        for (Clip& clip : state->clips)
            finish(clip);
        state->clips.clear();
    }
}

int ClipKeeper::expire()
{
    if (!options_.keepDays)
        return 0;
    const auto now = fs::file_time_type::clock::now() + (options_.now() - std::chrono::system_clock::now());
    const auto oldest = now
        - std::chrono::duration_cast<fs::file_time_type::duration>(
            std::chrono::duration<double>(*options_.keepDays * 86400));
    int removed = 0;
    SegmentFiles::forEachFile(folder(options_.outDir), [&](const fs::directory_entry& file) {
        std::error_code ec;
        if (file.path().extension() != ".mp4" || file.last_write_time(ec) >= oldest || ec)
            return;
        if (fs::remove(file.path(), ec)) {
            ++removed;
            std::printf("qvhost: clips: removed %s (older than --keep-clips-days)\n", file.path().c_str());
        }
    });
    return removed;
}

} // namespace qvhost
