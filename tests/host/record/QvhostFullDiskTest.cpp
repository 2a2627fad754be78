// qvhost run recording onto a small tmpfs that fills up: the recording
// pauses with its line while the streams go on, and resumes once space is
// freed; every segment left reads. Mounting needs root (CI runs as root).

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "host/base/ExitCode.h"
#include "host/record/FragmentedMp4.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"
#include "tests/host/record/SmallDisk.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Collects what the host prints for a while.
void readFor(HostProcess& host, std::chrono::milliseconds time)
{
    host.waitForOutput("\x01never printed", time);
}

long long framesIn(const std::string& output, std::size_t from)
{
    // "enc0 25.0 fps 884 kbit/s 571 frames" of the last status line after from.
    const auto at = output.rfind(" kbit/s ");
    if (at == std::string::npos || at < from)
        return -1;
    return std::stoll(output.substr(at + 8));
}

TEST(QvhostFullDisk, RecordingPausesWhileTheDiskIsFullAndResumesOnceSpaceIsFreed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder dir;
    SmallDisk disk(dir / "out", "1200k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted here";

    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--state", dir / "cameras.json", "--segment", "2" },
        simEnvironment(dir / "report.txt"));
    ASSERT_TRUE(host.waitForOutput("recording paused", 90s)) << host.output();
    // The streams go on: a status line (every 5 s) after the pause counts
    // more frames than the last one before it.
    const std::size_t pausedAt = host.output().size();
    const long long before = framesIn(host.output(), 0);
    long long after = -1;
    for (int i = 0; i < 80 && after <= before; ++i) {
        readFor(host, 250ms);
        after = framesIn(host.output(), pausedAt);
    }
    EXPECT_GT(after, before) << host.output().substr(pausedAt);

    // Space freed: the finished segments go elsewhere.
    for (const auto& f : fs::recursive_directory_iterator(dir / "out"))
        if (f.is_regular_file() && f.path().extension() == ".mp4")
            fs::remove(f.path());
    const std::size_t freedAt = host.output().size();
    ASSERT_TRUE(host.waitForOutput("recording resumed", 30s)) << host.output().substr(freedAt);
    host.signal(SIGTERM);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();

    std::size_t segments = 0;
    for (const auto& f : fs::recursive_directory_iterator(dir / "out")) {
        if (!f.is_regular_file() || f.path().extension() != ".mp4")
            continue;
        ++segments;
        SCOPED_TRACE(f.path().string());
        const auto layout = qvhost::FragmentedMp4::scan(f.path());
        ASSERT_TRUE(layout && layout->hasMovie);
        EXPECT_GT(layout->fragments, 0u);
        EXPECT_EQ(layout->wholeEnd, layout->size);
        if (!kFfprobe.empty()) {
            const Probe probe = ffprobe(f.path());
            EXPECT_EQ(probe.codec, "h264");
            ASSERT_FALSE(probe.packets.empty());
            EXPECT_TRUE(probe.packets.front().keyframe);
        }
    }
    EXPECT_GT(segments, 0u);
}

} // namespace
