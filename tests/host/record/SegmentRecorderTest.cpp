// The MP4 recorder fed the committed fixture's frames (with B-frames) on a
// made-up timeline: segments that start at keyframes, keep the frames'
// timing, survive a drop mark and a folder that cannot be written.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/record/FragmentedMp4.h"
#include "host/record/SegmentCatalog.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentRecorder.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
namespace fs = std::filesystem;

std::vector<std::string> segmentsIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec))
        names.push_back(f.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file is a finished segment that ffprobe reads as the fixture's
// H.264: keyframe first, decode times strictly increasing and never after
// the presentation time, the duration its frames' span.
void expectPlayable(const std::string& path, double interval)
{
    SCOPED_TRACE(path);
    ASSERT_EQ(fs::path(path).extension(), ".mp4");
    const auto layout = FragmentedMp4::scan(path);
    ASSERT_TRUE(layout && layout->hasMovie);
    EXPECT_EQ(layout->wholeEnd, layout->size);
    if (kFfprobe.empty())
        return;
    const Probe probe = ffprobe(path);
    ASSERT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 1280);
    EXPECT_EQ(probe.height, 720);
    ASSERT_FALSE(probe.packets.empty());
    EXPECT_EQ(probe.packets.size(), layout->samples);
    EXPECT_TRUE(probe.packets.front().keyframe);
    double lowest = probe.packets.front().pts, highest = lowest;
    for (std::size_t i = 0; i < probe.packets.size(); ++i) {
        EXPECT_LE(probe.packets[i].dts, probe.packets[i].pts + 1e-6) << "packet " << i;
        if (i > 0) {
            EXPECT_GT(probe.packets[i].dts, probe.packets[i - 1].dts) << "packet " << i;
        }
        lowest = std::min(lowest, probe.packets[i].pts);
        highest = std::max(highest, probe.packets[i].pts);
    }
    // The edit list starts the presentation at the first picture.
    EXPECT_NEAR(probe.start, 0, 1e-6);
    // Within a frame interval of the pictures' span (the last one lasts).
    EXPECT_GE(probe.duration, highest - lowest - interval - 1e-3);
    EXPECT_LE(probe.duration, highest - lowest + interval + 1e-3);
    EXPECT_NEAR(layout->seconds(), probe.duration, interval + 1e-3);
}

TEST(SegmentRecorder, CutsSegmentsAtKeyframesNearTheLengthAndKeepsTheirTiming)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    const std::size_t frames = feed.loopSize() * 8 + 7; // about 10 s
    {
        SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(3) });
        // The stream joined mid-group: its first frames cannot be decoded.
        for (std::size_t i = 3; i < frames; ++i)
            feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
        recorder.close();
        const auto figures = recorder.figures();
        EXPECT_GE(figures.segments, 3u);
        EXPECT_GT(figures.secondsLost, 0);
        EXPECT_NEAR(figures.secondsRecorded + figures.secondsLost, double(frames - 3) * feed.interval(), 0.2);
    }
    const auto files = segmentsIn(dir / "466/0");
    ASSERT_GE(files.size(), 3u);
    uint64_t samples = 0;
    for (const std::string& file : files) {
        expectPlayable(file, feed.interval());
        const auto layout = FragmentedMp4::scan(file);
        samples += layout->samples;
        if (file != files.back()) {
            EXPECT_GE(layout->seconds(), 3.0);
            EXPECT_LT(layout->seconds(), 3.0 + 1.3); // the next keyframe comes within a loop
        }
    }
    EXPECT_LT(samples, frames - 3);
    EXPECT_GT(samples, frames - 3 - feed.loopSize());
}

// Players report a segment's real length: its frames at the stream's rate,
// from its first picture on, not short by the reorder delay.
TEST(SegmentRecorder, ASegmentLastsAsLongAsItsFrames)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    {
        SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(60) });
        const auto frames = static_cast<std::size_t>(62 / feed.interval());
        for (std::size_t i = 0; i < frames; ++i)
            feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
    }
    const auto files = segmentsIn(dir / "466/0");
    ASSERT_EQ(files.size(), 2u);
    if (kFfprobe.empty())
        GTEST_SKIP() << "no ffprobe";
    const Probe probe = ffprobe(files.front());
    EXPECT_NEAR(probe.start, 0, 1e-6);
    EXPECT_GE(probe.duration, 60.0);
    EXPECT_NEAR(probe.duration, double(probe.packets.size()) * feed.interval(), 1e-3);
}

// Frames lost with a drop mark on the next, or without one (a hole in the
// timestamps).
class LostFrames : public ::testing::TestWithParam<bool> { };

TEST_P(LostFrames, TheRecordingGoesOnFromTheNextKeyframe)
{
    const bool marked = GetParam();
    TempFolder dir;
    const FixtureFeed feed(0x111);
    SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(300) });
    const std::size_t loop = feed.loopSize();
    std::size_t delivered = 0;
    for (std::size_t i = 0; i < loop * 4; ++i) {
        // Ten frames of the second loop never came.
        if (i >= loop + 5 && i < loop + 15)
            continue;
        feed.deliver(i, marked && i == loop + 15, [&](const DeliveredFrame& f) { recorder.frame(f); });
        ++delivered;
    }
    recorder.close();
    const auto figures = recorder.figures();
    EXPECT_LT(figures.framesWritten, delivered);
    // The ten missing frames and the ones up to the next keyframe.
    EXPECT_GE(figures.secondsLost, 10 * feed.interval() - 1e-3);
    const auto files = segmentsIn(dir / "466/0");
    ASSERT_EQ(files.size(), 1u);
    expectPlayable(files.front(), feed.interval() + figures.secondsLost);
    EXPECT_NEAR(FragmentedMp4::scan(files.front())->seconds(), figures.secondsRecorded, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, LostFrames, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& row) { return row.param ? "DropMark" : "HoleInTheTimestamps"; });

// The B-frames' presentation times run back and forth by a few frames: no
// hole, every frame is written.
TEST(SegmentRecorder, AStreamWithoutLossIsWrittenWhole)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(300) });
    for (std::size_t i = 0; i < feed.loopSize() * 4; ++i)
        feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
    recorder.close();
    EXPECT_EQ(recorder.figures().framesWritten, feed.loopSize() * 4);
}

// A recorder of camera 466's encoder 0 on a clock of the test's, fed the
// fixture's frames one after the other, a frame interval apart.
struct ClockedRecorder {
    explicit ClockedRecorder(std::chrono::seconds segment)
        : recorder(options(segment))
    {
    }

    SegmentRecorder::Options options(std::chrono::seconds segment)
    {
        SegmentRecorder::Options options { dir / "466/0", "camera 466 encoder 0", segment };
        options.now = [this] { return now; };
        options.onPause = [this](const qvhost::RecordingPause& pause) { told.push_back(pause); };
        options.camera = "466";
        return options;
    }

    // count frames; the first of them marked as following dropped ones.
    void feedFrames(std::size_t count, bool firstMarked = false)
    {
        for (const std::size_t end = i + count; i < end; ++i) {
            feed.deliver(i, firstMarked && i + count == end, [&](const DeliveredFrame& f) { recorder.frame(f); });
            now += step;
        }
    }

    TempFolder dir;
    const FixtureFeed feed { 0x111 };
    const std::chrono::steady_clock::duration step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(feed.interval()));
    std::chrono::steady_clock::time_point now {};
    std::vector<qvhost::RecordingPause> told;
    SegmentRecorder recorder;
    std::size_t i = 0; // the next frame's index
};

TEST(SegmentRecorder, AFolderThatCannotBeWrittenPausesTheRecordingUntilItCanAgain)
{
    ClockedRecorder clocked(std::chrono::seconds(2));
    const TempFolder& dir = clocked.dir;
    const FixtureFeed& feed = clocked.feed;
    SegmentRecorder& recorder = clocked.recorder;
    // What the link events' "recording_paused" is made from.
    const std::vector<qvhost::RecordingPause>& told = clocked.told;
    const std::size_t loop = feed.loopSize();
    auto feedLoops = [&](std::size_t loops) { clocked.feedFrames(loops * loop); };
    feedLoops(3);
    // The folder is gone and a file stands in its place.
    fs::remove_all(dir / "466/0");
    std::ofstream(dir / "466/0") << "in the way";
    testing::internal::CaptureStdout();
    feedLoops(4);
    const std::string paused = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(recorder.figures().paused);
    // Every attempt that failed counts, the line comes once.
    EXPECT_GE(recorder.figures().writeErrors, 1u);
    EXPECT_NE(paused.find("recording paused"), std::string::npos) << paused;
    // One line for the pause, not one per attempt.
    EXPECT_EQ(paused.find("recording paused"), paused.rfind("recording paused")) << paused;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].paused);
    EXPECT_EQ(told[0].camera, "466");
    EXPECT_FALSE(told[0].cause.empty());
    EXPECT_EQ(recorder.figures().pauseCause, told[0].cause);
    EXPECT_NE(told[0].file.find(dir / "466/0/"), std::string::npos) << told[0].file;

    fs::remove(dir / "466/0");
    testing::internal::CaptureStdout();
    feedLoops(2 + SegmentRecorder::kRetryPeriod.count());
    const std::string resumed = testing::internal::GetCapturedStdout();
    EXPECT_NE(resumed.find("recording resumed"), std::string::npos) << resumed;
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].paused);
    recorder.close();
    EXPECT_FALSE(recorder.figures().paused);
    EXPECT_GT(recorder.figures().secondsLost, 4 * loop * feed.interval() - 0.1);
    const auto files = segmentsIn(dir / "466/0");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        expectPlayable(file, feed.interval());
}

// A receiver unplugged for 40 s: no frame comes at all. The whole time
// counts as lost, growing while it lasts (a counter that never goes down),
// and stays lost after the stream comes back or the recorder closes.
TEST(SegmentRecorder, TimeWithoutFramesCountsAsLostWhileItLastsAndAfter)
{
    ClockedRecorder clocked(std::chrono::seconds(300));
    const FixtureFeed& feed = clocked.feed;
    SegmentRecorder& recorder = clocked.recorder;
    auto& now = clocked.now;
    const auto step = clocked.step;
    clocked.feedFrames(feed.loopSize() * 3);
    const double before = recorder.figures().secondsLost;
    EXPECT_LT(before, 0.001);

    double last = before;
    struct Row {
        double silentFor;
        double lost; // beyond what was lost before, within a frame interval
    };
    const auto silenceStart = now - step;
    // Up to kSilence a pause is no loss: frames bunch on a busy link.
    for (const Row& row :
        { Row { 1.0, 0.0 }, Row { 3.0, 0.0 }, Row { 3.5, 3.5 }, Row { 10.0, 10.0 }, Row { 40.0, 40.0 } }) {
        now = silenceStart
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(row.silentFor));
        const double lost = recorder.figures().secondsLost;
        EXPECT_NEAR(lost - before, row.lost, feed.interval() + 1e-6) << "silent for " << row.silentFor;
        EXPECT_GE(lost, last) << "silent for " << row.silentFor;
        last = lost;
    }
    // Back 40 s later, the reader's first frame marked; the stream's own
    // timestamps jumped by as much.
    clocked.i += static_cast<std::size_t>(40.0 / feed.interval());
    clocked.feedFrames(1, true);
    EXPECT_GE(recorder.figures().secondsLost, last);
    clocked.feedFrames(feed.loopSize() * 2);
    const double back = recorder.figures().secondsLost;
    EXPECT_GE(back, 40.0 - feed.interval());
    // At most the frames up to the next keyframe besides.
    EXPECT_LT(back, 40.0 + feed.loopSize() * feed.interval());

    // Silent again, then closed: what was lost stays, and no more comes.
    now += std::chrono::seconds(20);
    const double silentAgain = recorder.figures().secondsLost;
    EXPECT_NEAR(silentAgain - back, 20.0, feed.interval() + 1e-6);
    recorder.close();
    now += std::chrono::seconds(100);
    EXPECT_NEAR(recorder.figures().secondsLost, silentAgain, 1e-9);
    EXPECT_EQ(recorder.figures().writeErrors, 0u);
}

TEST(SegmentFiles, AnUnfinishedSegmentIsCutAfterItsLastWholeFragmentAndNothingElseIsTouched)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    {
        SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(2) });
        for (std::size_t i = 0; i < feed.loopSize() * 5; ++i)
            feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
    }
    auto files = segmentsIn(dir / "466/0");
    ASSERT_GE(files.size(), 2u);
    std::map<std::string, std::string> before;
    for (const std::string& f : files)
        before[f] = contentOf(f);
    // The last segment as a killed recorder leaves it: a temporary name and
    // its last fragment cut short; and one that never got a fragment.
    const std::string part = files.back() + ".part";
    const std::string cut = before[files.back()];
    fs::remove(files.back());
    before.erase(files.back());
    std::ofstream(part, std::ios::binary) << cut.substr(0, cut.size() - 100);
    const auto layout = FragmentedMp4::scan(part);
    ASSERT_TRUE(layout);
    ASSERT_LT(layout->wholeEnd, layout->size);
    const std::string empty = dir / "466/0/20990101T000000Z.mp4.part";
    std::ofstream(empty, std::ios::binary) << cut.substr(0, 40);

    testing::internal::CaptureStdout();
    SegmentFiles::tidyAll(dir.path());
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("finished"), std::string::npos) << lines;
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(empty));
    ASSERT_TRUE(fs::exists(SegmentFiles::finalName(part)));
    EXPECT_EQ(fs::file_size(SegmentFiles::finalName(part)), layout->wholeEnd);
    expectPlayable(SegmentFiles::finalName(part), feed.interval());
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(contentOf(path), bytes) << path;
}

TEST(SegmentCatalog, ListsOnlyTheEncodersFinishedSegments)
{
    TempFolder dir;
    fs::create_directories(dir / "466/0");
    fs::create_directories(dir / "466/notanencoder");
    std::ofstream(dir / "466/0/20261225T140500Z.mp4") << "x";
    std::ofstream(dir / "466/0/20261225T140800Z.mp4.part") << "x";
    std::ofstream(dir / "466/0/notes.mp4") << "x";
    std::ofstream(dir / "466/notanencoder/20261225T140500Z.mp4") << "x";
    fs::create_symlink("/etc/passwd", dir / "466/0/20261225T150000Z.mp4");
    const auto listed = SegmentCatalog::list(dir.path());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "20261225T140500Z.mp4");
    EXPECT_EQ(listed[0].start, 1798207500);
    EXPECT_FALSE(SegmentCatalog::find(dir.path(), "466", "0", "20261225T150000Z.mp4"));
    EXPECT_FALSE(SegmentCatalog::find(dir.path(), "..", "0", "20261225T140500Z.mp4"));
    EXPECT_TRUE(SegmentCatalog::find(dir.path(), "466", "0", "20261225T140500Z.mp4"));
}

} // namespace
