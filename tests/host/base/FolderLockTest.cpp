// One qvhost per output folder and per state folder: a second one is
// refused before it touches a file there, and is told who holds the folder.

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "host/base/FolderLock.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using qvhost::FolderLock;
namespace fs = std::filesystem;

TEST(FolderLock, ASecondHoldIsRefusedWithTheHoldersProcessUntilTheFirstEnds)
{
    TempFolder dir;
    std::string error;
    auto first = FolderLock::take(dir.path(), error);
    ASSERT_TRUE(first) << error;
    // Another open file holds its own lock, as another process would.
    EXPECT_FALSE(FolderLock::take(dir.path(), error));
    EXPECT_EQ(error,
        "is in use by another qvhost (process " + std::to_string(::getpid()) + ", which holds " + dir.path() + "/"
            + FolderLock::kFileName + ")");
    first.reset();
    EXPECT_TRUE(FolderLock::take(dir.path(), error)) << error;
}

TEST(FolderLock, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    TempFolder dir;
    std::ofstream(dir / "elsewhere") << "not ours";
    fs::create_symlink(dir / "elsewhere", dir / FolderLock::kFileName);
    std::string error;
    EXPECT_FALSE(FolderLock::take(dir.path(), error));
    EXPECT_NE(error.find("cannot be locked"), std::string::npos) << error;
    EXPECT_EQ(contentOf(dir / "elsewhere"), "not ours");
}

// The unfinished segments under a folder.
std::set<std::string> partsIn(const std::string& folder)
{
    std::set<std::string> parts;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->path().extension() == ".part")
            parts.insert(it->path().string());
    return parts;
}

TEST(QvhostFolderLock, ASecondQvhostOnTheSameFoldersIsRefusedAndTheFirstRecordsOn)
{
    TempFolder dir;
    HostProcess first(kQvhost,
        { "run", "--out", dir / "out", "--state", dir / "state/cameras.json", "--segment", "60" },
        simEnvironment(dir / "report"));
    ASSERT_TRUE(first.waitForOutput("qvhost: camera 466 ready", 60s)) << first.output();
    // Until both cameras' first segments are being written.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (partsIn(dir / "out").size() < 2 && std::chrono::steady_clock::now() < deadline)
        first.waitForOutput("\n\n", 200ms); // reads what comes meanwhile
    const std::set<std::string> parts = partsIn(dir / "out");
    ASSERT_GE(parts.size(), 2u) << first.output();

    const std::string holder = "(process " + std::to_string(first.pid()) + ", which holds ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        { "the same output folder", { "--out", dir / "out", "--state", dir / "other.json" }, qvhost::kExitOutput,
            "qvhost: the output folder " + dir / "out" + " is in use by another qvhost " + holder },
        { "the same state folder", { "--out", dir / "out2", "--state", dir / "state/cameras.json" }, qvhost::kExitState,
            "qvhost: the state folder " + dir / "state" + " is in use by another qvhost " + holder },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args { "run", "--seconds", "5" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostProcess second(kQvhost, args, simEnvironment(dir / "report2"));
        EXPECT_EQ(second.wait(60s), c.exitCode) << second.output();
        EXPECT_NE(second.output().find(c.message), std::string::npos) << second.output();
        // Refused before the plug-in was loaded or any file tidied.
        EXPECT_EQ(second.output().find("REZ930"), std::string::npos) << second.output();
        EXPECT_EQ(second.output().find("finished"), std::string::npos) << second.output();
    }
    // The first one's segments are still being written where they were.
    for (const std::string& part : parts)
        EXPECT_TRUE(fs::exists(part)) << part;
    EXPECT_FALSE(fs::exists(dir / "out2/summary.json"));

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(60s), qvhost::kExitOk) << first.output();
    EXPECT_EQ(first.output().find("cannot"), std::string::npos) << first.output();
    EXPECT_TRUE(fs::exists(dir / "out/summary.json"));
}

} // namespace
