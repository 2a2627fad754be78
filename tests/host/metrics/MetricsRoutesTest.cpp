// /metrics over a console model fed by hand: a camera whose receiver is
// gone keeps every series (0 or NaN), up and the time since the last frame
// follow the tick's clock, the episodes count per camera and kind, the
// recordings show what their recorders counted.

#include "host/metrics/MetricsRoutes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/metrics/EpisodeCounts.h"
#include "tests/host/metrics/MetricsText.h"

namespace qvhost {
namespace {

using test::samplesOf;
using Camera = ConsoleModel::Camera;
using Encoder = ConsoleModel::Encoder;
using namespace std::chrono_literals;

Camera camera(const std::string& id, CameraSession::Signal signal, std::optional<double> lastFrame)
{
    Camera c { id, std::move(signal), {}, nullptr };
    for (int n = 0; n < CameraSession::kEncoders; ++n) {
        Encoder e;
        e.number = n;
        e.lastFrameSeconds = lastFrame ? std::optional(*lastFrame - 0.5 * n) : std::nullopt;
        c.encoders.push_back(e);
    }
    return c;
}

// 466 streamed until its receiver went at 20 s, 467 streams, 468 was bound
// but never gave a frame nor a receiver id; the tick is at 32 s.
ConsoleModel::Tick siteAt32s()
{
    const CameraSession::Signal gone { "0", "-", "-", "-", "-" };
    const CameraSession::Signal heard { "1", "3 (213/6 MHz)", "true", "90", "97" };
    ConsoleModel::Tick tick { { camera("466", gone, 20.0), camera("467", heard, 31.6), camera("468", {}, {}) }, 32s };
    Encoder& e = tick.cameras[0].encoders[0];
    e.frames = 500;
    e.bytes = 2'000'000;
    e.dropMarks = 3;
    e.recording = Encoder::Recording { true, 1'900'000, 2, 1, 12.5, true };
    // A raw recording has no segments.
    tick.cameras[1].encoders[0].recording = Encoder::Recording { false, 777 };
    return tick;
}

TEST(MetricsRoutes, ACameraWithoutReceiverKeepsEverySeriesAtZeroOrNaN)
{
    ConsoleModel model;
    model.publish(siteAt32s());
    const auto samples = samplesOf(MetricsRoutes(model, nullptr, nullptr).text());
    auto at = [&](const std::string& key) {
        const auto it = samples.find(key);
        return it == samples.end() ? std::string("(missing)") : it->second;
    };
    struct Row {
        const char* key;
        const char* value;
    };
    for (const Row& row : {
             Row { R"(qvhost_camera_signal_present{camera="466",receiver="0"})", "0" },
             Row { R"(qvhost_camera_signal_strength_ratio{camera="466",receiver="0"})", "NaN" },
             Row { R"(qvhost_camera_signal_quality_ratio{camera="466",receiver="0"})", "NaN" },
             Row { R"(qvhost_camera_channel{camera="466",receiver="0"})", "NaN" },
             Row { R"(qvhost_camera_signal_present{camera="467",receiver="1"})", "1" },
             Row { R"(qvhost_camera_signal_strength_ratio{camera="467",receiver="1"})", "0.9" },
             Row { R"(qvhost_camera_signal_quality_ratio{camera="467",receiver="1"})", "0.97" },
             Row { R"(qvhost_camera_channel{camera="467",receiver="1"})", "3" },
             // No receiver seen yet: the label is empty, the series is there.
             Row { R"(qvhost_camera_signal_present{camera="468",receiver=""})", "0" },
             Row { R"(qvhost_camera_up{camera="466"})", "0" },
             Row { R"(qvhost_camera_up{camera="467"})", "1" },
             Row { R"(qvhost_camera_up{camera="468"})", "0" },
             // From the later of its encoders' last frames to the tick.
             Row { R"(qvhost_camera_last_frame_age_seconds{camera="466"})", "12" },
             Row { R"(qvhost_camera_last_frame_age_seconds{camera="468"})", "32" },
             Row { R"(qvhost_encoder_frames_total{camera="466",encoder="0"})", "500" },
             Row { R"(qvhost_encoder_bytes_total{camera="466",encoder="0"})", "2000000" },
             Row { R"(qvhost_encoder_drop_marks_total{camera="466",encoder="0"})", "3" },
             Row { R"(qvhost_encoder_frames_total{camera="468",encoder="1"})", "0" },
             Row { R"(qvhost_recording_written_bytes_total{camera="466",encoder="0"})", "1900000" },
             Row { R"(qvhost_recording_segments_total{camera="466",encoder="0"})", "2" },
             Row { R"(qvhost_recording_write_errors_total{camera="466",encoder="0"})", "1" },
             Row { R"(qvhost_recording_lost_seconds_total{camera="466",encoder="0"})", "12.5" },
             Row { R"(qvhost_recording_paused{camera="466",encoder="0"})", "1" },
             Row { R"(qvhost_recording_written_bytes_total{camera="467",encoder="0"})", "777" },
             Row { R"(qvhost_recording_segments_total{camera="467",encoder="0"})", "(missing)" },
             Row { R"(qvhost_recording_written_bytes_total{camera="466",encoder="1"})", "(missing)" },
         })
        EXPECT_EQ(at(row.key), row.value) << row.key;
    EXPECT_NEAR(std::stod(at(R"(qvhost_camera_last_frame_age_seconds{camera="467"})")), 0.4, 1e-9);
    const auto build = samples.lower_bound("qvhost_build_info{version=\"");
    ASSERT_NE(build, samples.end());
    EXPECT_TRUE(build->first.starts_with("qvhost_build_info{version=\"0.")) << build->first;
    EXPECT_EQ(build->second, "1");
}

// After a restart with a receiver dead, a stored camera is never bound: it
// reads offline from the start, beside the cameras that stream.
TEST(MetricsRoutes, AStoredCameraNotBoundYetReadsOfflineWithEverySeries)
{
    ConsoleModel model;
    model.publish(siteAt32s());
    MetricsRoutes metrics(model, nullptr, nullptr);
    metrics.know({ "466", "470" });
    const auto samples = samplesOf(metrics.text());
    for (const char* key :
        { R"(qvhost_camera_up{camera="470"})", R"(qvhost_camera_signal_present{camera="470",receiver=""})",
            R"(qvhost_encoder_frames_total{camera="470",encoder="0"})",
            R"(qvhost_encoder_frames_total{camera="470",encoder="1"})",
            R"(qvhost_camera_episodes_total{camera="470",kind="offline"})" })
        EXPECT_EQ(samples.count(key) ? samples.at(key) : "(missing)", "0") << key;
    EXPECT_EQ(samples.at(R"(qvhost_camera_last_frame_age_seconds{camera="470"})"), "32");
    EXPECT_EQ(samples.at(R"(qvhost_camera_signal_strength_ratio{camera="470",receiver=""})"), "NaN");
    // A camera bound already is shown once, as its session says.
    EXPECT_EQ(samples.at(R"(qvhost_encoder_frames_total{camera="466",encoder="0"})"), "500");
    const std::string text = metrics.text();
    const std::string up466 = R"(qvhost_camera_up{camera="466"})";
    EXPECT_EQ(text.find(up466), text.rfind(up466));
}

TEST(MetricsRoutes, UpFollowsTheOfflineTimeOnTheTicksClock)
{
    MetricsRoutes::Extras extras;
    extras.offlineAfter = 10s;
    ConsoleModel model;
    const MetricsRoutes metrics(model, nullptr, nullptr, nullptr, extras);
    const CameraSession::Signal heard { "1", "3 (213/6 MHz)", "true", "90", "97" };
    struct Row {
        double tick;
        const char* up;
    };
    // The last frame at 100 s.
    for (const Row& row : { Row { 100.0, "1" }, Row { 109.5, "1" }, Row { 110.0, "1" }, Row { 110.25, "0" },
             Row { 500.0, "0" }, Row { 99.9, "1" } }) {
        const auto tick
            = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(row.tick));
        model.publish({ { camera("467", heard, 100.0) }, tick });
        const auto samples = samplesOf(metrics.text());
        EXPECT_EQ(samples.at(R"(qvhost_camera_up{camera="467"})"), row.up) << "tick at " << row.tick;
        // A tick taken just before the frame it reads is no negative age.
        EXPECT_EQ(std::stod(samples.at(R"(qvhost_camera_last_frame_age_seconds{camera="467"})")),
            std::max(0.0, row.tick - 100.0))
            << "tick at " << row.tick;
    }
}

TEST(MetricsRoutes, EpisodesCountPerCameraAndKindFromZero)
{
    EpisodeCounts episodes;
    MetricsRoutes::Extras extras;
    extras.episodes = &episodes;
    ConsoleModel model;
    model.publish(siteAt32s());
    const MetricsRoutes metrics(model, nullptr, nullptr, nullptr, extras);
    const std::string offline466 = R"(qvhost_camera_episodes_total{camera="466",kind="offline"})";
    // Before any: every kind of every camera at 0, for increase() to see
    // the first one.
    auto samples = samplesOf(metrics.text());
    for (const char* id : { "466", "467", "468" })
        for (const std::string_view kind : EpisodeCounts::kinds())
            EXPECT_EQ(samples[std::string(R"(qvhost_camera_episodes_total{camera=")") + id + R"(",kind=")"
                          + std::string(kind) + "\"}"],
                "0")
                << id << " " << kind;

    episodes.begun("466", "offline");
    episodes.begun("466", "offline");
    episodes.begun("466", "receiver_gone");
    // A camera the console does not show, and a kind of no list: counted.
    episodes.begun("999", "offline");
    episodes.begun("467", "fog");
    samples = samplesOf(metrics.text());
    EXPECT_EQ(samples[offline466], "2");
    EXPECT_EQ(samples[R"(qvhost_camera_episodes_total{camera="466",kind="receiver_gone"})"], "1");
    EXPECT_EQ(samples[R"(qvhost_camera_episodes_total{camera="467",kind="offline"})"], "0");
    EXPECT_EQ(samples[R"(qvhost_camera_episodes_total{camera="999",kind="offline"})"], "1");
    EXPECT_EQ(samples[R"(qvhost_camera_episodes_total{camera="467",kind="fog"})"], "1");
    // Each sample once: the family is written once.
    const std::string text = metrics.text();
    EXPECT_EQ(text.find(offline466), text.rfind(offline466));
    EXPECT_EQ(text.find("# TYPE qvhost_camera_episodes_total counter"),
        text.rfind("# TYPE qvhost_camera_episodes_total counter"));
}

} // namespace
} // namespace qvhost
