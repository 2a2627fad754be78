#include "host/app/RunSummary.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "host/app/PresenceText.h"
#include "host/base/AtomicFile.h"
#include "host/base/FileMode.h"

namespace qvhost {

namespace {

using nlohmann::json;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DIR/<camera>/<encoder>/<name> as <camera>/<encoder>/<name>.
std::string underOutput(const std::string& path)
{
    std::size_t at = path.size();
    for (int i = 0; i < 3 && at != std::string::npos && at > 0; ++i)
        at = path.rfind('/', at - 1);
    return at == std::string::npos ? path : path.substr(at + 1);
}

json orNull(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

json figuresOf(const RunSummary::Encoder& e)
{
    const StreamFigures::Snapshot& f = e.figures;
    return json { { "encoder", e.number }, { "recording", orNull(e.recording) }, { "snapshot", orNull(e.snapshot) },
        { "frames", f.frames }, { "bytes", f.bytes }, { "dropMarks", f.dropMarks },
        { "readerReopens", f.readerReopens },
        { "firstFrameSeconds", f.firstFrameAfter ? json(seconds(*f.firstFrameAfter)) : json(nullptr) },
        { "framesPerSecond", StreamFigures::framesPerSecond(f) }, { "kbitPerSecond", StreamFigures::kbitPerSecond(f) },
        { "segments", e.segments ? json(e.segments->segments) : json(nullptr) },
        { "recordedBytes", e.segments ? json(e.segments->bytes) : json(nullptr) },
        { "secondsRecorded", e.segments ? json(e.segments->secondsRecorded) : json(nullptr) },
        { "secondsLost", e.segments ? json(e.segments->secondsLost) : json(nullptr) } };
}

} // namespace

void RunSummary::add(const CameraSession& camera)
{
    Camera entry { camera.id(), camera.signal(), {} };
    for (int n = 0; n < CameraSession::kEncoders; ++n) {
        Encoder encoder;
        encoder.number = n;
        if (const EncoderStream* stream = camera.stream(n)) {
            encoder.figures = stream->figures().snapshot();
            if (const SegmentRecorder* segments = stream->segments()) {
                encoder.segments = segments->figures();
                if (!encoder.segments->firstSegment.empty())
                    encoder.recording = underOutput(encoder.segments->firstSegment);
            } else if (encoder.figures.frames > 0 && !stream->recorder().path().empty()) {
                encoder.recording = baseName(stream->recorder().path());
            }
        }
        entry.encoders.push_back(encoder);
    }
    cameras_.push_back(std::move(entry));
}

void RunSummary::print(std::FILE* out) const
{
    std::fprintf(out, "qvhost: summary after %.1f s: %zu camera(s)\n", seconds(elapsed_), cameras_.size());
    for (const Camera& c : cameras_) {
        std::fprintf(out, "qvhost: camera %s rx %s channel %s signal %s strength %s quality %s\n", c.id.c_str(),
            c.signal.receiver.c_str(), c.signal.channel.c_str(), PresenceText::of(c.signal.present).c_str(),
            c.signal.strength.c_str(), c.signal.quality.c_str());
        for (const Encoder& e : c.encoders) {
            const StreamFigures::Snapshot& f = e.figures;
            char first[32] = "-";
            if (f.firstFrameAfter)
                std::snprintf(first, sizeof first, "%.2f s", seconds(*f.firstFrameAfter));
            std::fprintf(out,
                "qvhost:   encoder %d: %llu frames, %llu bytes, %.1f fps, %.0f kbit/s, %llu drop marks, "
                "first frame after %s, %llu reader reopen(s)%s%s%s%s\n",
                e.number, static_cast<unsigned long long>(f.frames), static_cast<unsigned long long>(f.bytes),
                StreamFigures::framesPerSecond(f), StreamFigures::kbitPerSecond(f),
                static_cast<unsigned long long>(f.dropMarks), first, static_cast<unsigned long long>(f.readerReopens),
                e.recording.empty() ? "" : ", ", e.recording.c_str(), e.snapshot.empty() ? "" : ", ",
                e.snapshot.c_str());
            if (e.segments)
                std::fprintf(out,
                    "qvhost:   encoder %d recording: %llu segment(s), %llu bytes, %.1f s recorded, %.1f s lost\n",
                    e.number, static_cast<unsigned long long>(e.segments->segments),
                    static_cast<unsigned long long>(e.segments->bytes), e.segments->secondsRecorded,
                    e.segments->secondsLost);
        }
    }
    for (const std::string& id : missing_)
        std::fprintf(out, "qvhost: camera %s (stored) did not appear\n", id.c_str());
    std::string firsts;
    for (const Camera& c : cameras_)
        for (const Encoder& e : c.encoders) {
            char item[64];
            if (e.figures.firstFrameAfter)
                std::snprintf(
                    item, sizeof item, "%s/%d %.2f s", c.id.c_str(), e.number, seconds(*e.figures.firstFrameAfter));
            else
                std::snprintf(item, sizeof item, "%s/%d none", c.id.c_str(), e.number);
            firsts += (firsts.empty() ? "" : ", ") + std::string(item);
        }
    std::fprintf(out, "qvhost: time to first frame (camera/encoder): %s\n", firsts.empty() ? "none" : firsts.c_str());
}

bool RunSummary::nothingRecorded() const
{
    bool offered = false;
    for (const Camera& c : cameras_)
        for (const Encoder& e : c.encoders) {
            if (!e.segments || e.figures.frames == 0)
                continue;
            offered = true;
            if (e.segments->framesWritten > 0)
                return false;
        }
    return offered;
}

bool RunSummary::write(const std::string& path, std::string& error) const
{
    json doc { { "seconds", seconds(elapsed_) }, { "cameras", json::array() }, { "missing", missing_ } };
    for (const Camera& c : cameras_) {
        json camera { { "id", c.id }, { "receiver", c.signal.receiver }, { "channel", c.signal.channel },
            { "present", c.signal.present }, { "strength", c.signal.strength }, { "quality", c.signal.quality },
            { "encoders", json::array() } };
        for (const Encoder& e : c.encoders)
            camera["encoders"].push_back(figuresOf(e));
        doc["cameras"].push_back(std::move(camera));
    }
    return AtomicFile::write(path, doc.dump(2) + "\n", FileMode::get(), error);
}

} // namespace qvhost
