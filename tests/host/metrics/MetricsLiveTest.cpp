// qvhost run --http over the emulator, camera 466's receiver unplugged at
// 10 s for 12 s: every page of /metrics passes promtool's lint; while the
// receiver is gone the camera keeps every series, reads down with no
// signal, and the recording's lost time grows with the time without
// frames; after the replug it is up again and no counter went down.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include <httplib.h>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/metrics/MetricsText.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using Samples = std::map<std::string, std::string>;

// promtool on the PATH, or empty.
std::string findPromtool()
{
    FILE* which = ::popen("command -v promtool", "r");
    if (!which)
        return {};
    char line[4096] = {};
    const bool found = std::fgets(line, sizeof line, which) != nullptr;
    ::pclose(which);
    std::string path = found ? line : "";
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

// What promtool check metrics says of text; empty when it finds nothing.
std::string lint(const std::string& promtool, const TempFolder& dir, const std::string& text)
{
    const std::string page = dir / "page.txt";
    std::ofstream(page, std::ios::binary) << text;
    FILE* run = ::popen(("'" + promtool + "' check metrics < '" + page + "' 2>&1").c_str(), "r");
    std::string said;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;)
        said.append(buffer, n);
    const int status = ::pclose(run);
    return status == 0 && said.empty() ? std::string() : "status " + std::to_string(status) + ": " + said;
}

double valueOf(const Samples& samples, const std::string& key)
{
    const auto it = samples.find(key);
    return it == samples.end() ? -1.0 : std::stod(it->second);
}

std::set<std::string> keysOf(const Samples& samples)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : samples)
        // The process's own and the viewers' come and go with the system.
        if (!key.starts_with("process_"))
            keys.insert(key);
    return keys;
}

const std::string kUp466 = R"(qvhost_camera_up{camera="466"})";
const std::string kUp467 = R"(qvhost_camera_up{camera="467"})";
const std::string kLost466 = R"(qvhost_recording_lost_seconds_total{camera="466",encoder="0"})";
const std::string kAge466 = R"(qvhost_camera_last_frame_age_seconds{camera="466"})";

TEST(MetricsLive, EveryPagePassesPromtoolAndAnUnpluggedCameraKeepsItsSeries)
{
    const std::string promtool = findPromtool();
    if (promtool.empty())
        GTEST_SKIP() << "promtool is missing: scripts/setup installs it with Debian's package prometheus";
    TempFolder dir;
    const int port = freeLoopbackPort();
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--http", std::to_string(port), "--offline-after", "2" },
        { { "IT930X_SIM_SCENARIO", kHostData + "/metrics-unplug.scenario" },
            { "IT930X_SIM_REPORT", dir / "report.txt" } });
    ASSERT_TRUE(host.waitForOutput("qvhost: console at", 30s)) << host.output();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20);

    std::string problems;
    Samples page;
    // Reads and lints a page; false when it cannot be read.
    auto read = [&] {
        const auto result = client.Get("/metrics");
        if (!result || result->status != 200)
            return false;
        const std::string said = lint(promtool, dir, result->body);
        if (!said.empty() && problems.empty())
            problems = said + "\n" + result->body;
        page = samplesOf(result->body);
        return true;
    };

    // Both cameras up and every encoder recording: the series that come with
    // an encoder's first frames and first segment are all there.
    const auto everyEncoder = [&] {
        for (const char* camera : { "466", "467" })
            for (const char* encoder : { "0", "1" })
                if (valueOf(page,
                        std::string("qvhost_recording_segments_total{camera=\"") + camera + "\",encoder=\"" + encoder
                            + "\"}")
                    < 1)
                    return false;
        return true;
    };
    ASSERT_TRUE(ite::test::eventually(
        [&] { return read() && valueOf(page, kUp466) == 1 && valueOf(page, kUp467) == 1 && everyEncoder(); }, 30s,
        250ms))
        << host.output();
    const Samples streaming = page;
    std::string receiver;
    for (const auto& [key, value] : streaming)
        if (key.starts_with(R"(qvhost_camera_signal_present{camera="466",receiver=")"))
            receiver = key.substr(key.find("receiver="));
    ASSERT_EQ(receiver, R"(receiver="0"})");
    // The output folder's file system, as the disk alert reads it.
    EXPECT_GT(valueOf(streaming, "qvhost_output_filesystem_avail_bytes"), 0);
    EXPECT_LE(valueOf(streaming, "qvhost_output_filesystem_avail_bytes"),
        valueOf(streaming, "qvhost_output_filesystem_size_bytes"));
    EXPECT_EQ(valueOf(streaming, "qvhost_retention_removed_segments_total"), 0);

    // Unplugged: down after the offline time, no signal, every series there.
    ASSERT_TRUE(ite::test::eventually([&] { return read() && valueOf(page, kUp466) == 0; }, 30s, 250ms))
        << host.output();
    const std::string signal = R"({camera="466",receiver="0"})";
    EXPECT_EQ(page.at("qvhost_camera_signal_present" + signal), "0");
    EXPECT_EQ(page.at("qvhost_camera_signal_strength_ratio" + signal), "NaN");
    EXPECT_EQ(page.at("qvhost_camera_signal_quality_ratio" + signal), "NaN");
    EXPECT_EQ(valueOf(page, kUp467), 1);
    EXPECT_EQ(keysOf(page), keysOf(streaming));
    // The lost time grows while no frame comes, with the camera's age.
    const double lost = valueOf(page, kLost466);
    ASSERT_TRUE(ite::test::eventually([&] { return read() && valueOf(page, kAge466) > 7; }, 30s, 250ms));
    EXPECT_GT(valueOf(page, kLost466), lost + 2);
    EXPECT_GT(valueOf(page, kLost466), valueOf(page, kAge466) - 4);
    const Samples unplugged = page;

    // Plugged back: up again, the outage lost for good, no counter gone
    // down.
    ASSERT_TRUE(ite::test::eventually([&] { return read() && valueOf(page, kUp466) == 1; }, 60s, 250ms))
        << host.output();
    EXPECT_EQ(keysOf(page), keysOf(streaming));
    EXPECT_GT(valueOf(page, kLost466), 8.0);
    for (const auto& [key, value] : unplugged) {
        if (key.find("_total{") != std::string::npos) {
            EXPECT_GE(valueOf(page, key), std::stod(value)) << key;
        }
    }
    EXPECT_EQ(problems, "");

    host.signal(SIGINT);
    EXPECT_EQ(host.wait(30s), 0) << host.output();
}

} // namespace
