// The link records as qvhost keeps them: frames through the sink, signal
// texts at each poll, events to the file, the listeners and the console, and
// everything back after a restart; on a manual clock.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/health/LinkMonitor.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::DeliveredFrame;
using qvhost::LinkMonitor;
using qvhost::test::TempFolder;

constexpr int64_t kT0 = 1'700'000'040'000; // on a minute

struct Site {
    explicit Site(const std::string& folder)
        : monitor(options(folder))
    {
    }

    LinkMonitor::Options options(const std::string& folder)
    {
        LinkMonitor::Options o;
        o.folder = folder;
        o.thresholds.weakMs = 5000;
        o.thresholds.settleMs = 5000;
        o.now = [this] { return now; };
        o.receiverPlugged = [this](int) { return plugged; };
        return o;
    }

    // A second of the camera: a frame per encoder when it streams, then the
    // poll.
    void second(const char* strength, bool frames = true, bool dropMark = false)
    {
        static const uint8_t idr[] = { 0, 0, 0, 1, 0x65, 0x88 };
        static const std::string camera = "466";
        if (frames)
            for (int encoder = 0; encoder < 2; ++encoder)
                monitor.sink().frame(
                    DeliveredFrame { camera, encoder, idr, sizeof idr, 0, dropMark, std::chrono::steady_clock::now() });
        LinkMonitor::Observation o { "466" };
        o.present = strength[0] == '-' ? "-" : "true";
        o.strength = strength;
        o.quality = strength[0] == '-' ? "-" : "100";
        o.channel = "2 (201/6 MHz)";
        o.receiver = "0";
        monitor.observe(std::vector<LinkMonitor::Observation> { o });
        now += 1000;
    }

    int64_t now = kT0;
    std::optional<bool> plugged = true;
    LinkMonitor monitor;
};

std::vector<std::string> kindsAndPhases(const std::vector<nlohmann::json>& events)
{
    std::vector<std::string> list;
    for (const auto& e : events)
        list.push_back(e["kind"].get<std::string>() + " " + e["phase"].get<std::string>());
    return list;
}

std::vector<nlohmann::json> fileEvents(const std::string& path)
{
    std::vector<nlohmann::json> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        list.push_back(nlohmann::json::parse(line));
    return list;
}

TEST(LinkMonitor, WritesEachEpisodeOnceAndTellsTheListeners)
{
    TempFolder dir;
    Site site(dir.path());
    std::vector<nlohmann::json> told;
    site.monitor.subscribe([&](const nlohmann::json& e) { told.push_back(e); });
    for (int s = 0; s < 5; ++s)
        site.second("90");
    for (int s = 0; s < 8; ++s)
        site.second("60");
    site.monitor.settingsChanged("466", "console", "osdText");
    for (int s = 0; s < 8; ++s)
        site.second("90");
    const std::vector<std::string> expected
        = { "signal_weak begin", "settings_changed begin", "settings_changed end", "signal_weak end" };
    EXPECT_EQ(kindsAndPhases(told), expected);
    EXPECT_EQ(kindsAndPhases(fileEvents(dir / LinkMonitor::kEventsName)), expected);
    const auto newest = site.monitor.events({ "466", qvhost::LinkEvent::Kind::SettingsChanged });
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0]["phase"], "end");
    EXPECT_EQ(newest[0]["source"], "console");
    EXPECT_EQ(newest[0]["cause"], "changed through the console: osdText");
    EXPECT_TRUE(site.monitor.error().empty()) << site.monitor.error();
}

TEST(LinkMonitor, CarriesAnOpenEpisodeAndTheHistoryAcrossARestart)
{
    TempFolder dir;
    {
        Site before(dir.path());
        for (int s = 0; s < 3; ++s)
            before.second("90");
        for (int s = 0; s < 7; ++s)
            before.second("60");
        ASSERT_EQ(before.monitor.summary()["cameras"][0]["open"].size(), 1u);
        // As qvhost does when it stops.
        ASSERT_TRUE(before.monitor.save());
    }
    Site after(dir.path());
    after.now = kT0 + 30'000;
    EXPECT_EQ(after.monitor.load(), "");
    EXPECT_EQ(after.monitor.summary()["cameras"][0]["open"][0]["kind"], "signal_weak");
    for (int s = 0; s < 4; ++s)
        after.second("60");
    for (int s = 0; s < 8; ++s)
        after.second("90");
    EXPECT_EQ(kindsAndPhases(fileEvents(dir / LinkMonitor::kEventsName)),
        (std::vector<std::string> { "signal_weak begin", "signal_weak end" }));
    // The minute before the restart and the one after it.
    const nlohmann::json hour = after.monitor.history("466", 3'600'000);
    ASSERT_EQ(hour["points"].size(), 1u);
    const nlohmann::json& minute = hour["points"][0];
    EXPECT_EQ(minute["samples"], 22);
    EXPECT_EQ(minute["strength"][0], 60);
    EXPECT_EQ(minute["strength"][2], 90);
    EXPECT_EQ(minute["fps"], 1.0);
    EXPECT_EQ(minute["keyframeInterval"], 1.0);
    EXPECT_TRUE(after.monitor.history("999", 3'600'000).is_null());
}

TEST(LinkMonitor, SetsAMalformedHistoryAsideWithALineThatSaysSo)
{
    TempFolder dir;
    std::ofstream(dir / LinkMonitor::kHistoryName) << "not a history";
    Site site(dir.path());
    const std::string line = site.monitor.load();
    EXPECT_NE(line.find("is malformed (not a link history file); kept as " + (dir / LinkMonitor::kHistoryName)
                  + ".malformed-"),
        std::string::npos)
        << line;
    site.second("90");
    EXPECT_TRUE(site.monitor.save());
    EXPECT_EQ(site.monitor.load(), "");
}

TEST(LinkMonitor, KnowsTheLastFrameOfEachEncoderAndTheReceiverGone)
{
    Site site("");
    site.second("90");
    const int64_t streamed = site.now - 1000;
    site.plugged = false;
    for (int s = 0; s < 12; ++s)
        site.second("-", false);
    const nlohmann::json summary = site.monitor.summary();
    EXPECT_EQ(summary["cameras"][0]["lastFrameMs"], (nlohmann::json { streamed, streamed }));
    std::vector<std::string> open;
    for (const auto& e : summary["cameras"][0]["open"])
        open.push_back(e["kind"]);
    EXPECT_EQ(open, (std::vector<std::string> { "offline", "signal_lost", "receiver_gone" }));
    EXPECT_EQ(summary["cameras"][0]["open"][2]["receiver"], 0);
}

TEST(LinkMonitor, TakesAStoredCameraThatNoReceiverServesForOffline)
{
    Site site("");
    for (int s = 0; s < 11; ++s) {
        site.monitor.observe(std::vector<const qvhost::CameraSession*> {}, { "470" });
        site.now += 1000;
    }
    const nlohmann::json summary = site.monitor.summary();
    ASSERT_EQ(summary["cameras"].size(), 1u);
    EXPECT_EQ(summary["cameras"][0]["id"], "470");
    ASSERT_EQ(summary["cameras"][0]["open"].size(), 1u);
    EXPECT_EQ(summary["cameras"][0]["open"][0]["kind"], "offline");
    EXPECT_EQ(summary["cameras"][0]["open"][0]["start"], qvhost::LinkEvent::utcText(kT0));
}

} // namespace
