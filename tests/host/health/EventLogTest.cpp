// The events file: one JSON line per event, rotated once to ".1" before it
// passes its bound, read back at start; the console's filters.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/health/EventLog.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::EventLog;
using qvhost::LinkEvent;
using qvhost::test::TempFolder;

LinkEvent event(const char* camera, LinkEvent::Kind kind, int64_t start, bool begin = true)
{
    LinkEvent e;
    e.kind = kind;
    e.camera = camera;
    e.startMs = start;
    e.begin = begin;
    if (!begin)
        e.endMs = start + 5000;
    e.cause = "because";
    return e;
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(EventLog, AppendsLinesAndRotatesOnceBeforeItsBound)
{
    TempFolder dir;
    const std::string path = dir / "link-events.jsonl";
    const std::size_t lineBytes = event("466", LinkEvent::Kind::Offline, 0).toJson().dump().size() + 1;
    EventLog log(path, lineBytes * 3);
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(log.append(event("466", LinkEvent::Kind::Offline, n * 1000))) << log.error();
    // 8 lines: 3 rotated twice, the last 2 in the file.
    const std::vector<std::string> current = linesOf(path);
    const std::vector<std::string> older = linesOf(path + ".1");
    ASSERT_EQ(current.size(), 2u);
    ASSERT_EQ(older.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(older.front())["start"], LinkEvent::utcText(3000));
    EXPECT_EQ(nlohmann::json::parse(current.back())["start"], LinkEvent::utcText(7000));
    EXPECT_LE(std::filesystem::file_size(path), lineBytes * 3);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
}

TEST(EventLog, ReadsBackWhatAnEarlierRunWroteAndSkipsABrokenLine)
{
    TempFolder dir;
    const std::string path = dir / "link-events.jsonl";
    {
        EventLog first(path, 1 << 20);
        first.append(event("466", LinkEvent::Kind::SignalWeak, 1000));
        first.append(event("466", LinkEvent::Kind::SignalWeak, 1000, false));
    }
    std::ofstream(path, std::ios::app) << "{\"kind\": \"offl"; // a crash mid-line
    EventLog second(path, 1 << 20);
    const auto kept = second.recent({});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["phase"], "end");
    EXPECT_EQ(kept[1]["phase"], "begin");
}

TEST(EventLog, FiltersByCameraAndKindNewestFirst)
{
    EventLog log("", 0);
    log.append(event("466", LinkEvent::Kind::Offline, 1000));
    log.append(event("467", LinkEvent::Kind::Offline, 2000));
    log.append(event("466", LinkEvent::Kind::Moved, 3000));
    log.append(event("466", LinkEvent::Kind::Offline, 4000, false));
    const auto starts = [&](const EventLog::Filter& f) {
        std::vector<std::string> list;
        for (const auto& e : log.recent(f))
            list.push_back(e["camera"].get<std::string>() + " " + e["kind"].get<std::string>());
        return list;
    };
    EXPECT_EQ(starts({}), (std::vector<std::string> { "466 offline", "466 moved", "467 offline", "466 offline" }));
    EXPECT_EQ(starts({ "466", LinkEvent::Kind::Offline }), (std::vector<std::string> { "466 offline", "466 offline" }));
    EXPECT_EQ(starts({ "", LinkEvent::Kind::Moved }), (std::vector<std::string> { "466 moved" }));
    EXPECT_EQ(starts({ "467", std::nullopt, 5 }), (std::vector<std::string> { "467 offline" }));
    EXPECT_EQ(starts({ "", std::nullopt, 1 }), (std::vector<std::string> { "466 offline" }));
}

} // namespace
