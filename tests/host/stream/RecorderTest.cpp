// The raw recording when its file cannot grow (a file size limit stands in
// for a full disk): the file is cut back to its last whole frame, the
// recording pauses with one line, and it resumes in the same file at a
// keyframe once writes succeed again, tried every retry period (clock moved
// on, not waited for).

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "host/stream/H264Frame.h"
#include "host/stream/Recorder.h"
#include "tests/host/FileSizeLimit.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;

TEST(Recorder, AFullDiskPausesTheRawRecordingWithoutACutFrameAndItResumesAtAKeyframe)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    auto now = std::chrono::steady_clock::time_point {};
    std::vector<RecordingPause> told;
    Recorder::Options options { "camera 466 encoder 0", [&](const RecordingPause& p) { told.push_back(p); }, "466", 0,
        [&] { return now; } };
    Recorder recorder(dir / "466-0.h264", options);

    std::string written; // what the file should hold: the frames taken, whole
    std::vector<bool> taken;
    std::vector<bool> keyframe;
    std::size_t i = 0;
    auto deliver = [&](std::size_t frames) {
        for (const std::size_t end = i + frames; i < end; ++i)
            feed.deliver(i, false, [&](const DeliveredFrame& f) {
                const bool ok = recorder.write(f.data, f.size);
                taken.push_back(ok);
                keyframe.push_back(H264Frame::isKeyframe(f.data, f.size));
                if (ok)
                    written.append(reinterpret_cast<const char*>(f.data), f.size);
                now += std::chrono::milliseconds(40);
            });
    };
    const std::size_t loop = feed.loopSize();
    testing::internal::CaptureStdout();
    {
        // Room for a loop and a half of frames: one of them crosses the limit.
        FileSizeLimit limit(static_cast<rlim_t>(contentOf(kTsFixtures + "/two-streams.0x111.es").size() * 3 / 2));
        deliver(loop * 3);
        ASSERT_TRUE(recorder.paused());
        EXPECT_EQ(contentOf(dir / "466-0.h264"), written);
    }
    const std::string paused = testing::internal::GetCapturedStdout();
    EXPECT_NE(paused.find("camera 466 encoder 0: cannot write " + dir / "466-0.h264"), std::string::npos) << paused;
    EXPECT_EQ(paused.find("recording paused"), paused.rfind("recording paused")) << paused;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].paused);
    EXPECT_EQ(told[0].camera, "466");

    testing::internal::CaptureStdout();
    const std::size_t resumeFrom = i;
    deliver(loop * 2 + std::size_t(Recorder::kRetryPeriod / std::chrono::milliseconds(40)));
    const std::string resumed = testing::internal::GetCapturedStdout();
    EXPECT_NE(resumed.find("recording resumed in " + dir / "466-0.h264"), std::string::npos) << resumed;
    EXPECT_FALSE(recorder.paused());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].paused);
    recorder.close();
    EXPECT_EQ(contentOf(dir / "466-0.h264"), written);
    // The first frame written again is a keyframe.
    std::size_t first = resumeFrom;
    while (first < taken.size() && !taken[first])
        ++first;
    ASSERT_LT(first, taken.size());
    EXPECT_TRUE(keyframe[first]);
}

} // namespace
