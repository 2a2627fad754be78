// qvhost run over the emulator with timed faults: a fade to a weak signal,
// an unplugged receiver and a transmitter that moves to another channel each
// give one episode, begun and ended once, and a link that loses packets
// all along one that begins once, in the events file and in the
// console's events route, through the site's command and in /metrics'
// episode counters; the fade's dip shows in the camera's chart data, and a
// change through the console's settings form is an event too.

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using nlohmann::json;

// (camera, kind) -> phases seen, in order.
using Episodes = std::map<std::pair<std::string, std::string>, std::string>;

Episodes episodesOf(const std::vector<json>& events)
{
    Episodes seen;
    for (const json& e : events)
        seen[{ e.value("camera", ""), e.value("kind", "") }] += e.value("phase", "?") + " ";
    return seen;
}

std::vector<json> fileEvents(const std::string& path)
{
    std::vector<json> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        list.push_back(json::parse(line));
    return list;
}

TEST(QvhostLinkEvents, AFadeAnUnplugAMoveAndALossyLinkEachGiveOneEpisode)
{
    TempFolder dir;
    const int port = freeLoopbackPort();
    // The site's command appends each event it is given to a file.
    std::ofstream(dir / "event") << "#!/bin/sh\ncat >> \"$1\"\n";
    ::chmod((dir / "event").c_str(), 0755);
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--record", "off", "--http", std::to_string(port),
            "--offline-after", "3", "--signal-lost-seconds", "2", "--weak-seconds", "2", "--settle-seconds", "2",
            "--on-event", dir / "event", "--on-event-arg", dir / "hooked.jsonl" },
        { { "IT930X_SIM_SCENARIO", kHostData + "/link-faults.scenario" },
            { "IT930X_SIM_REPORT", dir / "report.txt" } });
    ASSERT_TRUE(host.waitForOutput("qvhost: console at", std::chrono::seconds(30))) << host.output();
    const std::string eventsFile = dir / "out/link-events.jsonl";
    const Episodes expected = { { { "466", "signal_weak" }, "begin end " }, { { "467", "offline" }, "begin end " },
        { { "468", "moved" }, "begin end " }, { { "469", "lossy_link" }, "begin " } };
    const auto allEnded = [&](const Episodes& seen) {
        for (const auto& [key, phases] : expected)
            if (!seen.count(key) || seen.at(key) != phases)
                return false;
        return true;
    };
    // Reading qvhost's output as it comes keeps its pipe from filling up,
    // which would hold qvhost's main thread in a write.
    const auto drained
        = [&host] { host.waitForOutput("\a(a line qvhost never writes)", std::chrono::milliseconds(50)); };
    ASSERT_TRUE(ite::test::eventually(
        [&] {
            drained();
            return allEnded(episodesOf(fileEvents(eventsFile)));
        },
        std::chrono::seconds(90), std::chrono::milliseconds(250)))
        << contentOf(eventsFile) << qvhostLines(host.output());

    httplib::Client console("127.0.0.1", port);
    const auto answer = console.Get("/api/events?limit=100");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const std::vector<json> routed = json::parse(answer->body)["events"];
    const Episodes fromFile = episodesOf(fileEvents(eventsFile));
    // The route gives the newest first.
    const Episodes fromConsole = episodesOf({ routed.rbegin(), routed.rend() });
    for (const auto& [key, phases] : expected) {
        EXPECT_EQ(fromConsole.at(key), phases) << key.first << " " << key.second;
        EXPECT_EQ(fromFile.at(key), phases) << key.first << " " << key.second;
    }
    // The site's command was given each of them (its runs may end in any
    // order: a begin and its end can run side by side), and /metrics counts
    // their beginnings.
    const auto sorted = [](const std::string& phases) { return phases == "end begin " ? "begin end " : phases; };
    EXPECT_TRUE(ite::test::eventually(
        [&] {
            const Episodes hooked = episodesOf(fileEvents(dir / "hooked.jsonl"));
            for (const auto& [key, phases] : expected)
                if (!hooked.count(key) || sorted(hooked.at(key)) != phases)
                    return false;
            return true;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100)))
        << contentOf(dir / "hooked.jsonl");
    const auto metrics = console.Get("/metrics");
    ASSERT_TRUE(metrics);
    for (const auto& [key, phases] : expected)
        EXPECT_NE(metrics->body.find(
                      "qvhost_camera_episodes_total{camera=\"" + key.first + "\",kind=\"" + key.second + "\"} 1\n"),
            std::string::npos)
            << key.first << " " << key.second;
    // Whatever else the faults gave (the unplugged camera's lost signal),
    // nothing began twice.
    for (const auto& [key, phases] : fromFile)
        EXPECT_TRUE(phases == "begin end " || phases == "begin ") << key.first << " " << key.second << ": " << phases;
    // Newest first, and the filters.
    EXPECT_GE(routed.front()["end"].get<std::string>(), routed.back()["start"].get<std::string>());
    const auto moved = console.Get("/api/events?camera=468&kind=moved");
    ASSERT_TRUE(moved);
    EXPECT_EQ(json::parse(moved->body)["events"].size(), 2u) << moved->body;
    EXPECT_EQ(json::parse(moved->body)["events"][0]["cause"], "moved from channel 0 to 1");

    const auto chart = console.Get("/api/cameras/466/link?span=hour");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->status, 200) << chart->body;
    int lowest = 100;
    const json points = json::parse(chart->body)["points"];
    for (const json& point : points)
        if (point["strength"].is_array())
            lowest = std::min(lowest, point["strength"][0].get<int>());
    EXPECT_LE(lowest, 79);
    EXPECT_EQ(console.Get("/api/cameras/999/link")->status, 404);
    EXPECT_EQ(console.Get("/api/events?kind=weather")->status, 400);

    // A change committed through the console's settings form.
    const auto page = console.Get("/");
    ASSERT_TRUE(page);
    const std::string marker = "name=\"console-token\" content=\"";
    const std::size_t at = page->body.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string token
        = page->body.substr(at + marker.size(), page->body.find('"', at + marker.size()) - at - marker.size());
    const auto changed = console.Post(
        "/api/cameras/466/params", "token=" + token + "&osdText=north+mast", "application/x-www-form-urlencoded");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << changed->body;
    std::vector<json> settings;
    EXPECT_TRUE(ite::test::eventually(
        [&] {
            drained();
            settings.clear();
            for (const json& e : fileEvents(eventsFile))
                if (e["kind"] == "settings_changed")
                    settings.push_back(e);
            return settings.size() == 2;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(100)))
        << contentOf(eventsFile);
    if (settings.size() == 2) {
        EXPECT_EQ(settings[0]["camera"], "466");
        EXPECT_EQ(settings[0]["source"], "console");
        EXPECT_EQ(settings[0]["cause"], "changed through the console: osdText");
        EXPECT_EQ(settings[1]["phase"], "end");
    }

    host.signal(SIGINT);
    EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
    std::ifstream history(dir / "out/link-history.bin", std::ios::binary);
    EXPECT_TRUE(history.good());
}

} // namespace
