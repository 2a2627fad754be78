#include "host/session/ConsoleModel.h"

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// "-" where the camera gave no value: null in JSON.
nlohmann::json textOrNull(const std::string& text)
{
    return text == "-" ? nlohmann::json() : nlohmann::json(text);
}

} // namespace

void ConsoleModel::publish(
    const std::vector<const CameraSession*>& sessions, std::chrono::steady_clock::duration elapsed)
{
    std::vector<Camera> cameras;
    for (const CameraSession* session : sessions) {
        Camera camera { session->id(), session->signal(), {}, session->parameters() };
        for (int n = 0; n < CameraSession::kEncoders; ++n) {
            const EncoderStream* stream = session->stream(n);
            const StreamFigures::Snapshot figures = stream ? stream->figures().snapshot() : StreamFigures::Snapshot {};
            Encoder encoder;
            encoder.number = n;
            encoder.streaming = stream != nullptr;
            encoder.frames = figures.frames;
            encoder.dropMarks = figures.dropMarks;
            encoder.bytes = figures.bytes;
            encoder.readerReopens = figures.readerReopens;
            if (figures.firstFrameAfter)
                encoder.firstFrameSeconds = seconds(*figures.firstFrameAfter);
            if (figures.lastFrameAfter)
                encoder.lastFrameSeconds = seconds(*figures.lastFrameAfter);
            if (const SegmentRecorder* segments = stream ? stream->segments() : nullptr) {
                const SegmentRecorder::Figures r = segments->figures();
                encoder.recording
                    = Encoder::Recording { true, r.bytes, r.segments, r.writeErrors, r.secondsLost, r.paused };
            } else if (stream && !stream->recorder().path().empty()) {
                // A raw recording counts only the frames it wrote.
                encoder.recording = Encoder::Recording { false, figures.bytes };
            }
            // A stream seen for the first time has no rate yet.
            const auto [seen, isNew] = seen_.try_emplace(
                camera.id + "-" + std::to_string(n), Seen { figures.frames, figures.bytes, elapsed });
            Seen& before = seen->second;
            const double span = seconds(elapsed - before.at);
            if (!isNew && span > 0.0 && figures.frames >= before.frames && figures.bytes >= before.bytes) {
                encoder.framesPerSecond = static_cast<double>(figures.frames - before.frames) / span;
                encoder.kbitPerSecond = static_cast<double>(figures.bytes - before.bytes) * 8.0 / 1000.0 / span;
            }
            before = { figures.frames, figures.bytes, elapsed };
            camera.encoders.push_back(encoder);
        }
        cameras.push_back(std::move(camera));
    }
    publish(Tick { std::move(cameras), elapsed });
}

void ConsoleModel::publish(Tick tick)
{
    ite::MutexLocker lock(mutex_);
    cameras_ = std::move(tick.cameras);
    elapsed_ = tick.elapsed;
}

std::vector<ConsoleModel::Camera> ConsoleModel::cameras() const
{
    ite::MutexLocker lock(mutex_);
    return cameras_;
}

ConsoleModel::Tick ConsoleModel::latest() const
{
    ite::MutexLocker lock(mutex_);
    return { cameras_, elapsed_ };
}

std::optional<ConsoleModel::Camera> ConsoleModel::camera(const std::string& id) const
{
    ite::MutexLocker lock(mutex_);
    for (const Camera& camera : cameras_)
        if (camera.id == id)
            return camera;
    return std::nullopt;
}

nlohmann::json ConsoleModel::toJson() const
{
    std::vector<Camera> cameras;
    std::chrono::steady_clock::duration elapsed;
    {
        ite::MutexLocker lock(mutex_);
        cameras = cameras_;
        elapsed = elapsed_;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const Camera& camera : cameras) {
        nlohmann::json encoders = nlohmann::json::array();
        for (const Encoder& e : camera.encoders)
            encoders.push_back(
                { { "encoder", e.number }, { "streaming", e.streaming }, { "framesPerSecond", e.framesPerSecond },
                    { "kbitPerSecond", e.kbitPerSecond }, { "frames", e.frames }, { "drops", e.dropMarks },
                    { "firstFrameSeconds",
                        e.firstFrameSeconds ? nlohmann::json(*e.firstFrameSeconds) : nlohmann::json() } });
        const CameraSession::Signal& s = camera.signal;
        list.push_back({ { "id", camera.id }, { "receiver", textOrNull(s.receiver) },
            { "channel", textOrNull(s.channel) }, { "present", textOrNull(s.present) },
            { "strength", textOrNull(s.strength) }, { "quality", textOrNull(s.quality) }, { "encoders", encoders } });
    }
    return { { "elapsedSeconds", seconds(elapsed) }, { "cameras", list } };
}

} // namespace qvhost
