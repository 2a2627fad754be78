// The main job end to end, as an operator runs it: qvhost over the sim
// library and a scenario of emulated transmitters, checked against the
// frames those transmitters send and against outside tools.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/base/ExitCode.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using nlohmann::json;

// The frames one encoder of the fixture carries, in order; every emulated
// transmitter loops them.
std::vector<std::string> fixtureFrames(int pid)
{
    char base[32];
    std::snprintf(base, sizeof base, "/two-streams.0x%x", pid);
    const std::string es = contentOf(kTsFixtures + base + ".es");
    std::ifstream sizes(kTsFixtures + base + ".frames");
    std::vector<std::string> frames;
    std::size_t at = 0;
    long long pts = 0;
    std::size_t size = 0;
    while (sizes >> pts >> size) {
        frames.push_back(es.substr(at, size));
        at += size;
    }
    return frames;
}

// The number of whole fixture frames the recording holds, looped from
// wherever the receiver tuned in; -1 when it holds anything else.
long long framesOfFixtureIn(const std::string& recording, const std::vector<std::string>& frames)
{
    for (std::size_t first = 0; first < frames.size(); ++first) {
        std::size_t at = 0;
        long long count = 0;
        for (std::size_t i = first; at < recording.size(); i = (i + 1) % frames.size(), ++count) {
            const std::string& frame = frames[i];
            if (recording.compare(at, frame.size(), frame) != 0)
                break;
            at += frame.size();
        }
        if (at == recording.size() && count > 0)
            return count;
    }
    return -1;
}

// Packets ffprobe reads from a raw H.264 recording.
long long ffprobePackets(const std::string& recording)
{
    const std::string command = kFfprobe
        + " -v error -count_packets -select_streams v:0 -show_entries "
          "stream=nb_read_packets -of csv=p=0 '"
        + recording + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::atoll(line) : -1;
}

// "receiver <id> tunings <n>" lines of the emulator's report.
std::map<int, long long> tuningsOf(const std::string& report)
{
    std::map<int, long long> tunings;
    std::istringstream lines(contentOf(report));
    std::string word, what;
    int id = 0;
    long long n = 0;
    while (lines >> word >> id >> what >> n) {
        if (word == "receiver" && what == "tunings")
            tunings[id] = n;
        std::getline(lines, word);
    }
    return tunings;
}

long long total(const std::map<int, long long>& tunings)
{
    long long sum = 0;
    for (const auto& [id, n] : tunings)
        sum += n;
    return sum;
}

json summaryOf(const std::string& dir)
{
    return json::parse(contentOf(dir + "/summary.json"));
}

// Every encoder of both cameras recorded frames that are the transmitters'
// own, as many as the summary counts, and ffprobe reads as many.
void expectRecordingsMatchTheSummary(const std::string& dir)
{
    const json summary = summaryOf(dir);
    ASSERT_EQ(summary["cameras"].size(), 2u) << summary.dump(2);
    const std::array<std::vector<std::string>, 2> frames { fixtureFrames(0x111), fixtureFrames(0x131) };
    for (const json& camera : summary["cameras"]) {
        for (const json& encoder : camera["encoders"]) {
            const int number = encoder["encoder"].get<int>();
            SCOPED_TRACE("camera " + camera["id"].get<std::string>() + " encoder " + std::to_string(number));
            const long long counted = encoder["frames"].get<long long>();
            ASSERT_GT(counted, 0) << summary.dump(2);
            ASSERT_TRUE(encoder["recording"].is_string());
            const std::string recording = dir + "/" + encoder["recording"].get<std::string>();
            const std::string bytes = contentOf(recording);
            EXPECT_EQ(static_cast<long long>(bytes.size()), encoder["bytes"].get<long long>());
            EXPECT_EQ(encoder["dropMarks"].get<long long>(), 0);
            EXPECT_EQ(framesOfFixtureIn(bytes, frames[number]), counted);
            EXPECT_TRUE(encoder["firstFrameSeconds"].is_number());
            if (!kFfprobe.empty()) {
                EXPECT_EQ(ffprobePackets(recording), counted);
                ASSERT_TRUE(encoder["snapshot"].is_string());
                EXPECT_GT(std::filesystem::file_size(dir + "/" + encoder["snapshot"].get<std::string>()), 0u);
            }
        }
    }
}

TEST(QvhostRun, RecordsBothCamerasAndARestartFindsThemThroughTheirHints)
{
    TempFolder dir;
    const std::string state = dir / "cameras.json";

    HostProcess first(kQvhost,
        { "run", "--plugin", kSimPlugin, "--record", "h264", "--seconds", "20", "--out", dir / "first", "--state",
            state },
        simEnvironment(dir / "first-report.txt"));
    ASSERT_EQ(first.wait(90s), qvhost::kExitOk) << first.output();
    const json stored = json::parse(contentOf(state));
    ASSERT_EQ(stored["cameras"].size(), 2u) << stored.dump(2);
    std::vector<std::string> ids;
    for (const json& camera : stored["cameras"])
        ids.push_back(camera["uid"].get<std::string>());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string> { "466", "467" }));
    expectRecordingsMatchTheSummary(dir / "first");

    HostProcess second(kQvhost,
        { "run", "--plugin", kSimPlugin, "--record", "h264", "--seconds", "8", "--out", dir / "second", "--state",
            state },
        simEnvironment(dir / "second-report.txt"));
    ASSERT_EQ(second.wait(90s), qvhost::kExitOk) << second.output();
    expectRecordingsMatchTheSummary(dir / "second");

    // Without hints the receivers tested channels up to 5; with them, each
    // tests its camera's channel and settles there.
    const auto before = tuningsOf(dir / "first-report.txt");
    const auto after = tuningsOf(dir / "second-report.txt");
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_LT(total(after), total(before));
    for (const auto& [rx, n] : after)
        EXPECT_EQ(n, 2) << "receiver " << rx;
}

TEST(QvhostRun, SigtermWhileStreamingStopsCleanlyAndWritesTheSummary)
{
    TempFolder dir;
    HostProcess host(
        kQvhost, { "run", "--plugin", kSimPlugin, "--out", dir.path() }, simEnvironment(dir / "report.txt"));
    ASSERT_TRUE(host.waitForOutput("first frame after", 60s)) << host.output();
    host.signal(SIGTERM);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    EXPECT_NE(host.output().find("qvhost: stopping (interrupted)"), std::string::npos);
    const json summary = summaryOf(dir.path());
    long long frames = 0;
    for (const json& camera : summary["cameras"])
        for (const json& encoder : camera["encoders"])
            frames += encoder["frames"].get<long long>();
    EXPECT_GT(frames, 0) << summary.dump(2);
}

TEST(QvhostRun, ASecondInterruptEndsAtOnce)
{
    TempFolder dir;
    auto environment = simEnvironment(dir / "report.txt");
    // Ending at once leaves the reader threads unjoined on purpose; a
    // ThreadSanitizer build of qvhost would report them at its end.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    environment["TSAN_OPTIONS"] = std::string(tsan ? tsan : "") + ":report_thread_leaks=0";
    HostProcess host(kQvhost, { "run", "--plugin", kSimPlugin, "--out", dir.path() }, environment);
    // While streaming, the clean stop has readers to interrupt and receivers
    // to join: the second interrupt comes while it runs.
    ASSERT_TRUE(host.waitForOutput("first frame after", 60s)) << host.output();
    host.signal(SIGINT);
    ASSERT_TRUE(host.waitForOutput("qvhost: stopping", 30s)) << host.output();
    host.signal(SIGINT);
    EXPECT_EQ(host.wait(30s), qvhost::kExitInterrupted) << host.output();
    EXPECT_NE(host.output().find("second interrupt"), std::string::npos);
}

} // namespace
