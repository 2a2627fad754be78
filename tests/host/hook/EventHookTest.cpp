#include "host/hook/EventHook.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Mutex.h"
#include "platform/MutexLocker.h"
#include "tests/host/TempFolder.h"
#include "tests/support/Eventually.h"

namespace qvhost {
namespace {

using ite::test::eventually;
using namespace std::chrono_literals;

// A command written as a script in the test's folder, and the lines the
// hook logs.
class EventHookTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Each run notes that it started, then holds its slot until the test
    // opens the gate.
    std::string gated()
    {
        return script("gated",
            "touch \"$1/started.$QVHOST_EVENT_NUMBER\"\n"
            "while [ ! -e \"$1/open\" ]; do sleep 0.01; done\n");
    }

    std::unique_ptr<EventHook> hook(
        const std::string& program, std::vector<std::string> arguments, EventHook::Limits limits = {})
    {
        return std::make_unique<EventHook>(
            EventCommand(program, std::move(arguments)), limits,
            [this](const std::string& line) {
                ite::MutexLocker lock(linesMutex_);
                lines_.push_back(line);
            },
            std::vector<std::string> { "PATH=/usr/bin:/bin", "QVHOST_EVENT_STALE=1" });
    }

    std::vector<std::string> lines()
    {
        ite::MutexLocker lock(linesMutex_);
        return lines_;
    }

    static nlohmann::json event(int number, const char* phase = "begin")
    {
        return { { "kind", "offline" }, { "phase", phase }, { "camera", "466" }, { "number", number },
            { "start", "2027-01-03T09:00:00Z" }, { "cause", "no frame for 10 s" } };
    }

    static std::string read(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    test::TempFolder folder_;
    ite::Mutex linesMutex_;
    std::vector<std::string> lines_ GUARDED_BY(linesMutex_);
};

TEST_F(EventHookTest, ACommandGetsItsArgumentsTheFieldsAndTheLine)
{
    const std::string program = script("record",
        "dir=$1\n"
        "shift\n"
        "for argument in \"$@\"; do echo \"$argument\"; done > \"$dir/args.$QVHOST_EVENT_NUMBER\"\n"
        "env | grep '^QVHOST_EVENT_' | sort > \"$dir/env.$QVHOST_EVENT_NUMBER\"\n"
        "cat > \"$dir/stdin.$QVHOST_EVENT_NUMBER\"\n");
    auto runner = hook(program, { folder_.path(), "two words", "$HOME", "*", "" });
    runner->post(event(1));
    runner->post(event(2, "end"));
    runner->post(nlohmann::json::array({ 1, 2 })); // not an event
    ASSERT_TRUE(runner->waitIdle(20s));

    EXPECT_EQ(read(folder_ / "args.1"), "two words\n$HOME\n*\n\n");
    EXPECT_EQ(read(folder_ / "env.1"),
        "QVHOST_EVENT_CAMERA=466\nQVHOST_EVENT_CAUSE=no frame for 10 s\nQVHOST_EVENT_KIND=offline\n"
        "QVHOST_EVENT_NUMBER=1\nQVHOST_EVENT_PHASE=begin\nQVHOST_EVENT_START=2027-01-03T09:00:00Z\n");
    const std::string line = read(folder_ / "stdin.2");
    EXPECT_EQ(nlohmann::json::parse(line), event(2, "end"));
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const EventHook::Counts counts = runner->counts();
    EXPECT_EQ(counts.posted, 2u);
    EXPECT_EQ(counts.succeeded, 2u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_TRUE(lines().empty());
}

TEST_F(EventHookTest, AFailingCommandIsToldOnceUntilItSucceedsAgain)
{
    // Fails while the folder holds no "works" file.
    const std::string program = script("flaky", "cat > /dev/null\n[ -e \"$1/works\" ] || exit 3\n");
    auto runner = hook(program, { folder_.path() }, { .running = 1 });
    for (int i = 0; i < 3; ++i)
        runner->post(event(i));
    ASSERT_TRUE(runner->waitIdle(20s));
    std::ofstream(folder_ / "works") << "";
    runner->post(event(3));
    ASSERT_TRUE(runner->waitIdle(20s));
    std::filesystem::remove(folder_ / "works");
    runner->post(event(4));
    ASSERT_TRUE(runner->waitIdle(20s));

    const std::vector<std::string> told = lines();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0],
        program
            + " failed for offline begin of camera 466: exit status 3; further failures are only counted until it"
              " succeeds again");
    EXPECT_EQ(told[1], program + " succeeds again, after 3 failed run(s)");
    EXPECT_NE(told[2].find("failed for offline begin of camera 466: exit status 3"), std::string::npos);
    const EventHook::Counts counts = runner->counts();
    EXPECT_EQ(counts.failed, 4u);
    EXPECT_EQ(counts.succeeded, 1u);
}

TEST_F(EventHookTest, EachWayOfFailingIsToldWithItsReason)
{
    const struct {
        std::string program;
        std::string reason;
    } cases[] = {
        { folder_ / "gone", "could not start: " + (folder_ / "gone") + ": No such file or directory" },
        { script("three", "exit 3\n"), "exit status 3" },
        { script("killed", "kill -TERM $$\n"), "killed by signal 15 (SIGTERM)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto runner = hook(c.program, {});
        runner->post(event(1));
        ASSERT_TRUE(runner->waitIdle(20s));
        EXPECT_EQ(runner->counts().failed, 1u);
        ASSERT_FALSE(lines().empty());
        EXPECT_NE(lines().back().find("offline begin of camera 466: " + c.reason + ";"), std::string::npos)
            << lines().back();
    }
}

TEST_F(EventHookTest, AHangingCommandIsKilledWithItsGroupAndLaterEventsStillRun)
{
    // The first event hangs, with a child of its own; the others note
    // themselves and end.
    const std::string program = script("hang",
        "if [ \"$QVHOST_EVENT_NUMBER\" = 1 ]; then\n"
        "  sleep 1000 &\n"
        "  echo $! > \"$1/child\"\n"
        "  wait\n"
        "fi\n"
        "touch \"$1/ran.$QVHOST_EVENT_NUMBER\"\n");
    auto runner = hook(program, { folder_.path() }, { .running = 1, .time = 1s });
    runner->post(event(1));
    runner->post(event(2));
    runner->post(event(3));
    ASSERT_TRUE(runner->waitIdle(20s));

    EXPECT_FALSE(std::filesystem::exists(folder_ / "ran.1"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "ran.2"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "ran.3"));
    const EventHook::Counts counts = runner->counts();
    EXPECT_EQ(counts.timedOut, 1u);
    EXPECT_EQ(counts.succeeded, 2u);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("offline begin of camera 466: killed after its time limit of 1 s"), std::string::npos);

    // The group went with it: the background child is gone, or a zombie
    // whose parent has not reaped it yet.
    const std::string child = read(folder_ / "child");
    ASSERT_FALSE(child.empty());
    const std::string stat = "/proc/" + child.substr(0, child.find('\n')) + "/stat";
    EXPECT_TRUE(eventually([&] {
        const std::string text = read(stat);
        return text.empty() || text.find(") Z") != std::string::npos;
    }));
}

TEST_F(EventHookTest, EventsBeyondTheQueueAreDroppedCountedAndToldOnce)
{
    const std::string program = gated();
    auto runner = hook(program, { folder_.path() }, { .running = 1, .queued = 2 });
    runner->post(event(1));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder_ / "started.1"); }));
    for (int i = 2; i <= 6; ++i)
        runner->post(event(i));
    EXPECT_EQ(runner->counts().dropped, 3u);
    std::ofstream(folder_ / "open") << "";
    ASSERT_TRUE(runner->waitIdle(20s));

    EXPECT_TRUE(std::filesystem::exists(folder_ / "started.2"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "started.3"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "started.4"));
    const EventHook::Counts counts = runner->counts();
    EXPECT_EQ(counts.posted, 6u);
    EXPECT_EQ(counts.succeeded, 3u);
    EXPECT_EQ(counts.dropped, 3u);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0],
        "too many events at once: offline begin of camera 466 dropped (1 running, 2 waiting); further drops are only"
        " counted");
    runner.reset();
    EXPECT_EQ(lines().back(), "6 event(s): 3 run, 0 failed, 0 timed out, 3 dropped");
}

TEST_F(EventHookTest, RunsAtMostItsLimitAtOnce)
{
    const std::string program = gated();
    auto runner = hook(program, { folder_.path() }, { .running = 3, .queued = 10 });
    for (int i = 1; i <= 6; ++i)
        runner->post(event(i));
    const auto started = [&] {
        int count = 0;
        for (int i = 1; i <= 6; ++i)
            count += std::filesystem::exists(folder_ / ("started." + std::to_string(i)));
        return count;
    };
    ASSERT_TRUE(eventually([&] { return started() == 3; }));
    EXPECT_FALSE(runner->waitIdle(100ms));
    EXPECT_EQ(started(), 3);
    std::ofstream(folder_ / "open") << "";
    ASSERT_TRUE(runner->waitIdle(20s));
    EXPECT_EQ(started(), 6);
}

} // namespace
} // namespace qvhost
