// qvhost run on small tmpfs disks: free space kept whatever fills the disk,
// a size budget larger than the disk with long segments, and a disk still
// full when the run ends. Mounting needs root (CI runs as root); skipped
// otherwise.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

#include "host/base/ExitCode.h"
#include "host/record/FragmentedMp4.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"
#include "tests/host/record/SmallDisk.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

#define SKIP_WITHOUT(disk)                                                                                             \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "no tmpfs could be mounted here (needs root and a mount namespace of its own)"

uint64_t available(const std::string& folder)
{
    struct statvfs fs { };
    ::statvfs(folder.c_str(), &fs);
    return uint64_t(fs.f_bavail) * fs.f_frsize;
}

uint64_t finishedBytes(const std::string& folder)
{
    uint64_t bytes = 0;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && f.path().extension() == ".mp4")
            bytes += f.file_size();
    return bytes;
}

// A file that takes all of the disk's free space but keep bytes.
void fill(const std::string& path, uint64_t keep)
{
    const uint64_t free = available(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(free > keep ? free - keep : 0, 'f');
}

// Every segment left reads up to its end.
void expectWhole(const std::string& folder)
{
    for (const auto& f : fs::recursive_directory_iterator(folder)) {
        if (!f.is_regular_file() || f.path().extension() != ".mp4")
            continue;
        SCOPED_TRACE(f.path().string());
        const auto layout = qvhost::FragmentedMp4::scan(f.path());
        ASSERT_TRUE(layout && layout->hasMovie);
        EXPECT_GT(layout->fragments, 0u);
        EXPECT_EQ(layout->wholeEnd, layout->size);
    }
}

TEST(QvhostDiskSpace, KeepFreeGibRemovesTheOldestSegmentsWhenAnotherFileFillsTheDisk)
{
    TempFolder dir;
    SmallDisk disk(dir / "out", "8m");
    SKIP_WITHOUT(disk);
    constexpr uint64_t kKeepFree = 2 * 1024 * 1024; // 0.001953125 GiB
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--state", dir / "cameras.json", "--segment", "2",
            "--keep-free-gib", "0.001953125" },
        simEnvironment(dir / "report.txt"));
    ASSERT_TRUE(ite::test::eventually([&] { return finishedBytes(dir / "out") >= 3 * 1024 * 1024; }, 90s, 100ms))
        << host.output();

    // Something else takes the disk but for 1 MiB.
    fill(dir / "out/other.bin", 1024 * 1024);
    const std::size_t filledAt = host.output().size();
    ASSERT_TRUE(host.waitForOutput("under --keep-free-gib", 30s)) << host.output().substr(filledAt);
    EXPECT_TRUE(ite::test::eventually([&] { return available(dir / "out") >= kKeepFree; }, 30s, 100ms))
        << available(dir / "out");
    // The recording goes on: new segments keep coming.
    const std::size_t before = host.output().size();
    EXPECT_TRUE(host.waitForOutput("removed", 30s)) << host.output().substr(before);
    host.signal(SIGTERM);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    EXPECT_EQ(host.output().find("recording paused"), std::string::npos) << host.output();
    // What is not a segment is never removed.
    EXPECT_TRUE(fs::exists(dir / "out/other.bin"));
    expectWhole(dir / "out");
}

// Four encoders with 60 s segments on 5 MiB: the segments being written are
// cut small enough that finished ones can make room, and the budget, larger
// than the disk, is no reason to keep them all.
TEST(QvhostDiskSpace, ABudgetLargerThanTheDiskWithLongSegmentsNeverPausesTheRecording)
{
    TempFolder dir;
    SmallDisk disk(dir / "out", "5m");
    SKIP_WITHOUT(disk);
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--state", dir / "cameras.json", "--segment", "60",
            "--keep-gib", "1", "--seconds", "50" },
        simEnvironment(dir / "report.txt"));
    ASSERT_EQ(host.wait(120s), qvhost::kExitOk) << host.output();
    EXPECT_EQ(host.output().find("recording paused"), std::string::npos) << host.output();
    EXPECT_NE(host.output().find("qvhost: retention: removed"), std::string::npos) << host.output();
    EXPECT_TRUE(fs::exists(dir / "out/summary.json"));
    expectWhole(dir / "out");
}

// The recordings are the job: a summary that cannot be written at the end is
// one line, not a failed run.
TEST(QvhostDiskSpace, ADiskFullAtTheEndLeavesTheSummaryOutAndTheRunSucceeds)
{
    TempFolder dir;
    SmallDisk disk(dir / "out", "1200k");
    SKIP_WITHOUT(disk);
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--state", dir / "cameras.json", "--segment", "2" },
        simEnvironment(dir / "report.txt"));
    ASSERT_TRUE(host.waitForOutput("recording paused", 90s)) << host.output();
    fill(dir / "out/other.bin", 0);
    host.signal(SIGTERM);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    const std::string line = "cannot write " + dir / "out/summary.json";
    EXPECT_NE(host.output().find(line), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find(line), host.output().rfind(line)) << host.output();
    EXPECT_NE(host.output().find("qvhost: summary after"), std::string::npos) << host.output();
    EXPECT_FALSE(fs::exists(dir / "out/summary.json"));
}

} // namespace
