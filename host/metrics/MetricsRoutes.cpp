#include "host/metrics/MetricsRoutes.h"

#include <cstdlib>
#include <functional>

#include <httplib.h>

#include "host/http/LoginThrottle.h"
#include "host/metrics/ProcessUsage.h"
#include "host/metrics/PrometheusText.h"

namespace qvhost {

namespace {

using Camera = ConsoleModel::Camera;
using Encoder = ConsoleModel::Encoder;

// The leading number of a parameter's text ("2 (201/6 MHz)", "92"), or
// nothing when the camera gave none.
std::optional<double> number(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? std::nullopt : std::optional<double>(value);
}

std::optional<double> presence(const std::string& text)
{
    if (text == "true")
        return 1.0;
    if (text == "false")
        return 0.0;
    return std::nullopt;
}

PrometheusText::Labels encoderLabels(const Camera& camera, const Encoder& encoder)
{
    return { { "camera", camera.id }, { "encoder", std::to_string(encoder.number) } };
}

// One family with a sample per encoder of every camera.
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

// One family with a sample per camera whose parameter gave a value.
void perCamera(PrometheusText& out, const std::vector<Camera>& cameras, std::string_view name, std::string_view help,
    const std::function<std::optional<double>(const CameraSession::Signal&)>& value)
{
    out.family(name, "gauge", help);
    for (const Camera& camera : cameras)
        if (const auto v = value(camera.signal))
            out.sample({ { "camera", camera.id }, { "receiver", camera.signal.receiver } }, *v);
}

} // namespace

MetricsRoutes::MetricsRoutes(
    const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live, const LoginThrottle* logins)
    : model_(model)
    , rtsp_(rtsp)
    , live_(live)
    , logins_(logins)
{
}

void MetricsRoutes::route(httplib::Server& server)
{
    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(text(), "text/plain; version=0.0.4; charset=utf-8");
    });
}

std::string MetricsRoutes::text() const
{
    const std::vector<Camera> cameras = model_.cameras();
    PrometheusText out;
    using Figure = std::optional<uint64_t>;
    using Rate = std::optional<double>;
    perEncoder(out, cameras, "qvhost_encoder_frames_total", "counter", "Frames delivered by the plug-in.",
        [](const Camera&, const Encoder& e) { return Figure(e.frames); });
    perEncoder(out, cameras, "qvhost_encoder_drop_marks_total", "counter",
        "Frames that came marked as following dropped ones.",
        [](const Camera&, const Encoder& e) { return Figure(e.dropMarks); });
    perEncoder(out, cameras, "qvhost_encoder_frames_per_second", "gauge", "Frame rate over the last second.",
        [](const Camera&, const Encoder& e) { return Rate(e.framesPerSecond); });
    perEncoder(out, cameras, "qvhost_encoder_bytes_per_second", "gauge", "Bit rate over the last second, in bytes.",
        [](const Camera&, const Encoder& e) { return Rate(e.kbitPerSecond * 1000.0 / 8.0); });
    perEncoder(out, cameras, "qvhost_encoder_first_frame_seconds", "gauge",
        "Seconds from the host's start to the encoder's first frame.",
        [](const Camera&, const Encoder& e) { return e.firstFrameSeconds; });
    perEncoder(out, cameras, "qvhost_encoder_reader_replacements_total", "counter",
        "Stream readers released and asked for again.",
        [](const Camera&, const Encoder& e) { return Figure(e.readerReopens); });

    perCamera(out, cameras, "qvhost_camera_signal_present", "1 while the camera's receiver has a signal.",
        [](const CameraSession::Signal& s) { return presence(s.present); });
    perCamera(out, cameras, "qvhost_camera_signal_strength_ratio", "Signal strength, 0 to 1.",
        [](const CameraSession::Signal& s) {
            const auto v = number(s.strength);
            return v ? std::optional<double>(*v / 100.0) : std::nullopt;
        });
    perCamera(out, cameras, "qvhost_camera_signal_quality_ratio", "Signal quality, 0 to 1.",
        [](const CameraSession::Signal& s) {
            const auto v = number(s.quality);
            return v ? std::optional<double>(*v / 100.0) : std::nullopt;
        });
    perCamera(out, cameras, "qvhost_camera_channel", "Index of the channel the camera is heard on.",
        [](const CameraSession::Signal& s) { return number(s.channel); });

    streams(out, cameras);
    recordings(out, cameras);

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
    return out.text();
}

void MetricsRoutes::streams(PrometheusText& out, const std::vector<Camera>& cameras) const
{
    using Figure = std::optional<uint64_t>;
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
    using Figure = std::optional<uint64_t>;
    perEncoder(out, cameras, "qvhost_recording_written_bytes_total", "counter",
        "Bytes written to the encoder's recording.", [](const Camera&, const Encoder& e) { return Figure(e.bytes); });
    // Segmented recordings add their families here, with the same labels:
    // qvhost_recording_segments_total, qvhost_recording_lost_seconds_total
    // and qvhost_recording_write_errors_total.
}

} // namespace qvhost
