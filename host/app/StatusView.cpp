#include "host/app/StatusView.h"

#include "host/app/PresenceText.h"

namespace qvhost {

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string firstFrameText(const StreamFigures::Snapshot& s)
{
    if (!s.firstFrameAfter)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds(*s.firstFrameAfter));
    return text;
}

} // namespace

StatusView::StatusView(std::FILE* out, bool terminal)
    : out_(out)
    , terminal_(terminal)
{
}

StatusView::Rate StatusView::rateOf(
    const std::string& key, const StreamFigures::Snapshot& now, std::chrono::steady_clock::duration at)
{
    Seen& before = seen_[key];
    Rate rate;
    const double span = seconds(at - before.at);
    if (span > 0.0 && now.frames >= before.frames) {
        rate.framesPerSecond = static_cast<double>(now.frames - before.frames) / span;
        rate.kbitPerSecond = static_cast<double>(now.bytes - before.bytes) * 8.0 / 1000.0 / span;
    }
    before = { now.frames, now.bytes, at };
    return rate;
}

void StatusView::tick(const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed)
{
    const auto period = terminal_ ? std::chrono::steady_clock::duration(std::chrono::seconds(1))
                                  : std::chrono::steady_clock::duration(kPlainPeriod);
    // A little early still counts, so that a tick a few milliseconds short
    // of the period does not skip a whole one.
    if (drawn_ && elapsed - lastDrawn_ < period - std::chrono::milliseconds(100))
        return;
    drawn_ = true;
    lastDrawn_ = elapsed;
    if (terminal_)
        drawTable(cameras, elapsed);
    else
        drawLines(cameras, elapsed);
    std::fflush(out_);
}

void StatusView::drawTable(
    const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed)
{
    // Home and clear: the plug-in's own lines scroll below the table until
    // the next drawing.
    std::fprintf(out_, "\033[H\033[2J");
    std::fprintf(out_, "qvhost  %.0f s  %zu camera(s)\n", seconds(elapsed), cameras.size());
    std::fprintf(out_, "%-8s %-4s %-16s %-4s %4s %4s  %3s %6s %8s %7s %5s %8s %4s %8s %8s %6s\n", "camera", "rx",
        "channel", "sig", "str", "qual", "enc", "fps", "kbit/s", "frames", "drops", "first", "segs", "MiB", "rec s",
        "lost s");
    for (const CameraSession* camera : cameras) {
        const CameraSession::Signal& s = camera->signal();
        for (int n = 0; n < CameraSession::kEncoders; ++n) {
            const EncoderStream* stream = camera->stream(n);
            const StreamFigures::Snapshot figures = stream ? stream->figures().snapshot() : StreamFigures::Snapshot {};
            const Rate rate = rateOf(camera->id() + "-" + std::to_string(n), figures, elapsed);
            if (n == 0)
                std::fprintf(out_, "%-8s %-4s %-16s %-4s %4s %4s  ", camera->id().c_str(), s.receiver.c_str(),
                    s.channel.c_str(), PresenceText::of(s.present).c_str(), s.strength.c_str(), s.quality.c_str());
            else
                std::fprintf(out_, "%-8s %-4s %-16s %-4s %4s %4s  ", "", "", "", "", "", "");
            std::fprintf(out_, "%3d %6.1f %8.0f %7llu %5llu %8s", n, rate.framesPerSecond, rate.kbitPerSecond,
                static_cast<unsigned long long>(figures.frames), static_cast<unsigned long long>(figures.dropMarks),
                firstFrameText(figures).c_str());
            if (const SegmentRecorder* segments = stream ? stream->segments() : nullptr) {
                const SegmentRecorder::Figures r = segments->figures();
                std::fprintf(out_, " %4llu %8.1f %8.0f %6.1f%s", static_cast<unsigned long long>(r.segments),
                    double(r.bytes) / (1024 * 1024), r.secondsRecorded, r.secondsLost, r.paused ? " paused" : "");
            }
            std::fprintf(out_, "\n");
        }
    }
    std::fprintf(out_, "\n");
}

void StatusView::drawLines(
    const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed)
{
    for (const CameraSession* camera : cameras) {
        const CameraSession::Signal& s = camera->signal();
        std::fprintf(out_, "qvhost: %.0f s camera %s rx %s channel %s signal %s strength %s quality %s",
            seconds(elapsed), camera->id().c_str(), s.receiver.c_str(), s.channel.c_str(),
            PresenceText::of(s.present).c_str(), s.strength.c_str(), s.quality.c_str());
        for (int n = 0; n < CameraSession::kEncoders; ++n) {
            const EncoderStream* stream = camera->stream(n);
            const StreamFigures::Snapshot figures = stream ? stream->figures().snapshot() : StreamFigures::Snapshot {};
            const Rate rate = rateOf(camera->id() + "-" + std::to_string(n), figures, elapsed);
            std::fprintf(out_, " | enc%d %.1f fps %.0f kbit/s %llu frames %llu drops first %s", n, rate.framesPerSecond,
                rate.kbitPerSecond, static_cast<unsigned long long>(figures.frames),
                static_cast<unsigned long long>(figures.dropMarks), firstFrameText(figures).c_str());
            if (const SegmentRecorder* segments = stream ? stream->segments() : nullptr) {
                const SegmentRecorder::Figures r = segments->figures();
                std::fprintf(out_, " segments %llu bytes %llu recorded %.1f s lost %.1f s%s",
                    static_cast<unsigned long long>(r.segments), static_cast<unsigned long long>(r.bytes),
                    r.secondsRecorded, r.secondsLost, r.paused ? " (paused)" : "");
            }
        }
        std::fprintf(out_, "\n");
    }
}

} // namespace qvhost
