// Clips around a timed request: pre-roll from the ring buffer (recording
// off) and from the recorded segments with the frames not written yet, the
// rest as the frames come, cut at keyframes; clips outlive the segments'
// retention until their days pass (clock moved on, not waited for).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/record/ClipKeeper.h"
#include "host/record/FragmentedMp4.h"
#include "host/record/Retention.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentHistory.h"
#include "host/record/SegmentRecorder.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int64_t kStartUs = 1798200000000000; // the feed's first frame

std::chrono::system_clock::time_point at(double seconds)
{
    return std::chrono::system_clock::time_point(
        std::chrono::microseconds(kStartUs + static_cast<int64_t>(seconds * 1e6)));
}

// Feeds the sinks until the feed's time passes `until` seconds, asking for
// a clip once it passes `request` seconds.
void run(const FixtureFeed& feed, ClipKeeper& keeper, SegmentRecorder* recorder, double request, double until)
{
    bool asked = false;
    for (std::size_t i = 0;; ++i) {
        bool done = false;
        feed.deliver(i, false, [&](const DeliveredFrame& f) {
            const double t = double(int64_t(f.timestamp) - kStartUs) / 1e6;
            done = t > until;
            if (!asked && t >= request) {
                keeper.request("466", ClipKeeper::kAllEncoders, at(request));
                asked = true;
            }
            // As an encoder's thread hands them: the sinks, then the recording.
            keeper.frame(f);
            if (recorder)
                recorder->frame(f);
        });
        if (done)
            break;
    }
    keeper.close();
}

// The clip starts at the keyframe at or before the request less the
// pre-roll, lasts past the request plus the post-roll by less than a loop of
// the fixture (a keyframe comes within each), and has no hole.
void expectClip(const std::string& path, const FixtureFeed& feed, double from, double to)
{
    SCOPED_TRACE(path);
    const auto layout = FragmentedMp4::scan(path);
    ASSERT_TRUE(layout && layout->hasMovie);
    const double loop = double(feed.loopSize()) * feed.interval();
    const auto start = SegmentFiles::startOf(fs::path(path).filename().string());
    ASSERT_TRUE(start);
    EXPECT_LE(*start, (kStartUs / 1000000) + int64_t(from));
    EXPECT_GE(double(*start), double(kStartUs / 1000000) + from - loop - 1);
    EXPECT_GE(layout->seconds(), to - from - feed.interval());
    EXPECT_LE(layout->seconds(), to - from + 2 * loop);
    if (kFfprobe.empty())
        return;
    const Probe probe = ffprobe(path);
    ASSERT_FALSE(probe.packets.empty());
    EXPECT_TRUE(probe.packets.front().keyframe);
    EXPECT_NEAR(probe.duration, double(probe.packets.size()) * feed.interval(), 1e-3) << "a hole in the clip";
}

TEST(ClipKeeper, ThePreRollComesFromTheRingBufferWithRecordingOff)
{
    TempFolder dir;
    const FixtureFeed feed(0x111, kStartUs);
    ClipKeeper keeper({ dir.path(), 3s, 2s });
    testing::internal::CaptureStdout();
    run(feed, keeper, nullptr, 6, 10);
    const std::string lines = testing::internal::GetCapturedStdout();
    const auto clips = keeper.written();
    ASSERT_EQ(clips.size(), 1u) << lines;
    EXPECT_EQ(fs::path(clips[0]).parent_path(), fs::path(ClipKeeper::folder(dir.path()) + "/466/0"));
    EXPECT_NE(lines.find("qvhost: clip around "), std::string::npos) << lines;
    expectClip(clips[0], feed, 3, 8);
}

// A pre-roll longer than what stays in memory: the segments give it, and the
// frames the recorder has not written yet join it seamlessly.
TEST(ClipKeeper, ThePreRollComesFromTheSegmentsWithRecordingOn)
{
    TempFolder dir;
    const FixtureFeed feed(0x111, kStartUs);
    SegmentHistory history;
    SegmentRecorder::Options options { SegmentFiles::folder(dir.path(), "466", 0), "camera 466 encoder 0", 2s };
    options.camera = "466";
    options.history = &history;
    SegmentRecorder recorder(options);
    ASSERT_GT(std::chrono::seconds(8), ClipKeeper::kTail);
    ClipKeeper::Options clips { dir.path(), 8s, 2s };
    clips.history = &history;
    ClipKeeper keeper(clips);
    testing::internal::CaptureStdout();
    run(feed, keeper, &recorder, 11, 15);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(keeper.written().size(), 1u);
    expectClip(keeper.written()[0], feed, 3, 13);
}

TEST(ClipKeeper, ClipsOutliveTheSegmentsRetentionUntilTheirDaysPass)
{
    TempFolder dir;
    auto write = [&](const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(4000, 'x');
        fs::last_write_time(path, fs::file_time_type::clock::now() - 2h);
    };
    const std::string clip = ClipKeeper::folder(dir.path()) + "/466/0/20261225T100000Z.mp4";
    write(clip);
    write(dir / "466/0/20261225T100000Z.mp4");
    Retention retention(dir.path(), { 1.0, 1e-9 });
    testing::internal::CaptureStdout();
    EXPECT_EQ(retention.apply(), 1);
    EXPECT_TRUE(fs::exists(clip));

    auto now = std::chrono::system_clock::now();
    ClipKeeper::Options options { dir.path(), 10s, 10s, 2.0 };
    options.now = [&] { return now; };
    ClipKeeper keeper(options);
    now += 24h;
    EXPECT_EQ(keeper.expire(), 0);
    EXPECT_TRUE(fs::exists(clip));
    now += 48h;
    EXPECT_EQ(keeper.expire(), 1);
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_NE(lines.find("qvhost: clips: removed " + clip), std::string::npos) << lines;
}

} // namespace
