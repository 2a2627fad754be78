#include "host/metrics/MetricsRoutes.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

#include <httplib.h>

#include "host/http/LoginThrottle.h"
#include "host/metrics/EpisodeCounts.h"
#include "host/metrics/FilesystemSpace.h"
#include "host/metrics/ProcessUsage.h"
#include "host/metrics/PrometheusText.h"
#include "host/record/Retention.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using Camera = ConsoleModel::Camera;
using Encoder = ConsoleModel::Encoder;
using Figure = std::optional<uint64_t>;
using Rate = std::optional<double>;

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The leading number of a parameter's text ("2 (201/6 MHz)", "92"), or NaN
// when the camera gave none (its receiver gone, no channel).
double number(const std::string& text, double divisor = 1.0)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? kNoValue : value / divisor;
}

PrometheusText::Labels encoderLabels(const Camera& camera, const Encoder& encoder)
{
    return { { "camera", camera.id }, { "encoder", std::to_string(encoder.number) } };
}

// One family with a sample per encoder of every camera that gives a value.
template <typename Value>
void perEncoder(PrometheusText& out, const std::vector<Camera>& cameras, std::string_view name, std::string_view type,
    std::string_view help, const Value& value)
{
    out.family(name, type, help);
    for (const Camera& camera : cameras)
        for (const Encoder& encoder : camera.encoders)
            if (const auto v = value(camera, encoder))
                out.sample(encoderLabels(camera, encoder), *v);
}

// One gauge with a sample per camera, labelled with the receiver last seen
// serving it (empty before any).
void perSignal(PrometheusText& out, const std::vector<Camera>& cameras, std::string_view name, std::string_view help,
    const std::function<double(const CameraSession::Signal&)>& value)
{
    out.family(name, "gauge", help);
    for (const Camera& camera : cameras) {
        const std::string& receiver = camera.signal.receiver;
        out.sample({ { "camera", camera.id }, { "receiver", receiver == "-" ? std::string() : receiver } },
            value(camera.signal));
    }
}

// Seconds from the camera's last frame to the tick; from the run's start
// while none came.
double sinceLastFrame(const Camera& camera, double elapsed, bool& any)
{
    double last = 0.0;
    any = false;
    for (const Encoder& encoder : camera.encoders)
        if (encoder.lastFrameSeconds) {
            last = any ? std::max(last, *encoder.lastFrameSeconds) : *encoder.lastFrameSeconds;
            any = true;
        }
    // The tick's time is taken before its figures: a frame may come between.
    return std::max(0.0, elapsed - last);
}

template <typename Value>
void perRecording(PrometheusText& out, const std::vector<Camera>& cameras, std::string_view name, std::string_view type,
    std::string_view help, bool segmentedOnly, const Value& value)
{
    perEncoder(out, cameras, name, type, help, [&](const Camera&, const Encoder& e) {
        return e.recording && (e.recording->segmented || !segmentedOnly) ? std::optional(value(*e.recording))
                                                                         : std::nullopt;
    });
}

} // namespace

MetricsRoutes::MetricsRoutes(const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live,
    const LoginThrottle* logins, Extras extras)
    : model_(model)
    , rtsp_(rtsp)
    , live_(live)
    , logins_(logins)
    , extras_(std::move(extras))
{
}

MetricsRoutes::MetricsRoutes(
    const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live, const LoginThrottle* logins)
    : MetricsRoutes(model, rtsp, live, logins, Extras {})
{
}

void MetricsRoutes::route(httplib::Server& server)
{
    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(text(), "text/plain; version=0.0.4; charset=utf-8");
    });
}

void MetricsRoutes::know(std::vector<std::string> cameras)
{
    ite::MutexLocker lock(knownMutex_);
    known_ = std::move(cameras);
}

std::string MetricsRoutes::text() const
{
    ConsoleModel::Tick tick = model_.latest();
    {
        // A stored camera without a session yet: no signal, no frame.
        ite::MutexLocker lock(knownMutex_);
        for (const std::string& id : known_)
            if (std::none_of(tick.cameras.begin(), tick.cameras.end(), [&](const Camera& c) { return c.id == id; })) {
                Camera camera { id, {}, {}, nullptr };
                for (int n = 0; n < CameraSession::kEncoders; ++n) {
                    Encoder encoder;
                    encoder.number = n;
                    camera.encoders.push_back(encoder);
                }
                tick.cameras.push_back(std::move(camera));
            }
    }
    PrometheusText out;
    out.family("qvhost_build_info", "gauge", "Always 1; the version of qvhost in its label.");
    out.sample({ { "version", QVHOST_VERSION } }, uint64_t { 1 });
    encoders(out, tick.cameras);
    cameras(out, tick);
    episodes(out, tick.cameras);
    streams(out, tick.cameras);
    recordings(out, tick.cameras);
    host(out);
    return out.text();
}

void MetricsRoutes::encoders(PrometheusText& out, const std::vector<Camera>& cameras) const
{
    perEncoder(out, cameras, "qvhost_encoder_frames_total", "counter", "Frames delivered by the plug-in.",
        [](const Camera&, const Encoder& e) { return Figure(e.frames); });
    perEncoder(out, cameras, "qvhost_encoder_bytes_total", "counter", "Bytes of the frames delivered by the plug-in.",
        [](const Camera&, const Encoder& e) { return Figure(e.bytes); });
    perEncoder(out, cameras, "qvhost_encoder_drop_marks_total", "counter",
        "Frames that came marked as following dropped ones.",
        [](const Camera&, const Encoder& e) { return Figure(e.dropMarks); });
    perEncoder(out, cameras, "qvhost_encoder_frames_per_second", "gauge",
        "Frame rate between the last two ticks (about a second).",
        [](const Camera&, const Encoder& e) { return Rate(e.framesPerSecond); });
    perEncoder(out, cameras, "qvhost_encoder_bytes_per_second", "gauge",
        "Bit rate between the last two ticks (about a second), in bytes.",
        [](const Camera&, const Encoder& e) { return Rate(e.kbitPerSecond * 1000.0 / 8.0); });
    perEncoder(out, cameras, "qvhost_encoder_first_frame_seconds", "gauge",
        "Seconds from the host's start to the encoder's first frame.",
        [](const Camera&, const Encoder& e) { return e.firstFrameSeconds; });
    perEncoder(out, cameras, "qvhost_encoder_reader_replacements_total", "counter",
        "Stream readers released and asked for again.",
        [](const Camera&, const Encoder& e) { return Figure(e.readerReopens); });
}

void MetricsRoutes::cameras(PrometheusText& out, const ConsoleModel::Tick& tick) const
{
    const std::vector<Camera>& cameras = tick.cameras;
    const double elapsed = std::chrono::duration<double>(tick.elapsed).count();
    out.family("qvhost_camera_up", "gauge", "1 while the camera delivered a frame within the offline time.");
    for (const Camera& camera : cameras) {
        bool any = false;
        const double since = sinceLastFrame(camera, elapsed, any);
        out.sample({ { "camera", camera.id } }, uint64_t { any && since <= extras_.offlineAfter.count() });
    }
    out.family("qvhost_camera_last_frame_age_seconds", "gauge",
        "Seconds since the camera's last frame (since the host's start while none came).");
    for (const Camera& camera : cameras) {
        bool any = false;
        out.sample({ { "camera", camera.id } }, sinceLastFrame(camera, elapsed, any));
    }

    perSignal(out, cameras, "qvhost_camera_signal_present",
        "1 while the camera's receiver has a signal; 0 without one or without a receiver.",
        [](const CameraSession::Signal& s) { return s.present == "true" ? 1.0 : 0.0; });
    perSignal(out, cameras, "qvhost_camera_signal_strength_ratio", "Signal strength, 0 to 1; NaN without a receiver.",
        [](const CameraSession::Signal& s) { return number(s.strength, 100.0); });
    perSignal(out, cameras, "qvhost_camera_signal_quality_ratio", "Signal quality, 0 to 1; NaN without a receiver.",
        [](const CameraSession::Signal& s) { return number(s.quality, 100.0); });
    perSignal(out, cameras, "qvhost_camera_channel",
        "Index of the channel the camera is heard on; NaN when it is on none.",
        [](const CameraSession::Signal& s) { return number(s.channel); });
}

void MetricsRoutes::episodes(PrometheusText& out, const std::vector<Camera>& cameras) const
{
    out.family("qvhost_camera_episodes_total", "counter", "Link episodes begun, by kind.");
    EpisodeCounts::Counts counts = extras_.episodes ? extras_.episodes->counts() : EpisodeCounts::Counts {};
    for (const Camera& camera : cameras)
        for (const std::string_view kind : EpisodeCounts::kinds()) {
            const auto it = counts.find({ camera.id, std::string(kind) });
            out.sample({ { "camera", camera.id }, { "kind", std::string(kind) } },
                it == counts.end() ? uint64_t { 0 } : it->second);
            if (it != counts.end())
                counts.erase(it);
        }
    // Kinds without a place in the list, and cameras the console no longer
    // shows: counters stay.
    for (const auto& [key, count] : counts)
        out.sample({ { "camera", key.first }, { "kind", key.second } }, count);
}

void MetricsRoutes::streams(PrometheusText& out, const std::vector<Camera>& cameras) const
{
    if (rtsp_) {
        perEncoder(out, cameras, "qvhost_rtsp_clients", "gauge", "RTSP clients with a pipeline on the stream.",
            [&](const Camera& c, const Encoder& e) { return Figure(rtsp_->clients(c.id, e.number)); });
        perEncoder(out, cameras, "qvhost_rtsp_dropped_frames_total", "counter",
            "Frames not sent to RTSP clients that were behind.",
            [&](const Camera& c, const Encoder& e) { return Figure(rtsp_->dropped(c.id, e.number)); });
    }
    if (live_) {
        perEncoder(out, cameras, "qvhost_live_viewers", "gauge", "Live viewers of the stream in the console.",
            [&](const Camera& c, const Encoder& e) { return Figure(live_->clients(c.id, e.number)); });
        perEncoder(out, cameras, "qvhost_live_dropped_frames_total", "counter",
            "Frames not sent to live viewers that were behind.",
            [&](const Camera& c, const Encoder& e) { return Figure(live_->dropped(c.id, e.number)); });
    }
}

void MetricsRoutes::recordings(PrometheusText& out, const std::vector<Camera>& cameras) const
{
    using Recording = Encoder::Recording;
    perRecording(out, cameras, "qvhost_recording_written_bytes_total", "counter",
        "Bytes written to the encoder's recording.", false, [](const Recording& r) { return r.bytes; });
    perRecording(out, cameras, "qvhost_recording_segments_total", "counter", "MP4 segments begun.", true,
        [](const Recording& r) { return r.segments; });
    perRecording(out, cameras, "qvhost_recording_lost_seconds_total", "counter",
        "Seconds of the stream missing from the recording: frames not written, gaps and time without frames.", true,
        [](const Recording& r) { return r.secondsLost; });
    perRecording(out, cameras, "qvhost_recording_write_errors_total", "counter",
        "Segments that could not be begun, written or closed.", true, [](const Recording& r) { return r.writeErrors; });
    perRecording(out, cameras, "qvhost_recording_paused", "gauge",
        "1 while the recording is paused after a write failed.", true,
        [](const Recording& r) { return uint64_t { r.paused }; });

    if (extras_.retention) {
        out.family("qvhost_retention_removed_segments_total", "counter", "Segments removed by the retention.");
        out.sample({}, extras_.retention->removedSegments());
        out.family(
            "qvhost_retention_removed_bytes_total", "counter", "Bytes of the segments removed by the retention.");
        out.sample({}, extras_.retention->removedBytes());
    }
    if (!extras_.outDir.empty())
        if (const auto space = FilesystemSpace::of(extras_.outDir)) {
            out.family(
                "qvhost_output_filesystem_size_bytes", "gauge", "Size of the file system that holds the recordings.");
            out.sample({}, space->sizeBytes);
            out.family("qvhost_output_filesystem_avail_bytes", "gauge",
                "Space left to qvhost on the file system that holds the recordings.");
            out.sample({}, space->availableBytes);
        }
}

void MetricsRoutes::host(PrometheusText& out) const
{
    if (logins_) {
        out.family("qvhost_failed_logins_total", "counter", "Logins refused for wrong credentials, per door.");
        for (const auto door : { LoginThrottle::Door::console, LoginThrottle::Door::snapshot,
                 LoginThrottle::Door::onvif, LoginThrottle::Door::rtsp })
            out.sample({ { "door", LoginThrottle::name(door) } }, logins_->failures(door));
    }

    if (const auto usage = ProcessUsage::read()) {
        out.family("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.");
        out.sample({}, usage->cpuSeconds);
        out.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
        out.sample({}, usage->residentBytes);
        out.family("process_open_fds", "gauge", "Number of open file descriptors.");
        out.sample({}, usage->openDescriptors);
        if (usage->maxDescriptors) {
            out.family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
            out.sample({}, *usage->maxDescriptors);
        }
        out.family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
        out.sample({}, usage->startTimeSeconds);
    }
}

} // namespace qvhost
