// qvhost run over the emulator, recording MP4 segments: every segment plays
// as the transmitter's H.264, the console lists and serves them with range
// requests, and a run killed mid-segment leaves a file the next run finishes
// without touching any other.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/base/ExitCode.h"
#include "host/record/FragmentedMp4.h"
#include "tests/host/FreePort.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

std::map<std::string, std::string> filesUnder(const std::string& dir, const std::string& extension)
{
    std::map<std::string, std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(dir))
        if (f.is_regular_file() && f.path().extension() == extension)
            files[f.path().string()] = contentOf(f.path().string());
    return files;
}

json waitForSegments(httplib::Client& client, std::size_t wanted, std::chrono::seconds limit)
{
    json listed;
    ite::test::eventually(
        [&] {
            const auto result = client.Get("/api/recordings");
            if (!result || result->status != 200)
                return false;
            listed = json::parse(result->body, nullptr, false);
            std::size_t first = 0;
            for (const json& s : listed["segments"])
                first += s["camera"] == "466" && s["encoder"] == 0;
            return first >= wanted;
        },
        limit, 250ms);
    return listed;
}

TEST(QvhostRecord, SegmentsPlayTheConsoleServesThemAndAKilledRunIsTidiedByTheNext)
{
    TempFolder dir;
    const int port = freeLoopbackPort();
    HostProcess first(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--segment", "2", "--http", std::to_string(port) },
        simEnvironment(dir / "report.txt"));
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20);
    const json listed = waitForSegments(client, 3, 90s);
    ASSERT_TRUE(listed.contains("segments")) << first.output();

    // The listing names what the folder holds; a range request gets just
    // those bytes; nothing outside the listing is served.
    const json* segment = nullptr;
    for (const json& s : listed["segments"])
        if (s["camera"] == "466" && s["encoder"] == 0 && !segment)
            segment = &s;
    ASSERT_NE(segment, nullptr) << listed.dump(2);
    const std::string path = dir / ("out/466/0/" + (*segment)["name"].get<std::string>());
    const std::string bytes = contentOf(path);
    EXPECT_EQ((*segment)["bytes"].get<uint64_t>(), bytes.size());
    EXPECT_GT((*segment)["seconds"].get<double>(), 1.9);
    const auto ranged = client.Get((*segment)["url"].get<std::string>(), { { "Range", "bytes=100-1123" } });
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 206);
    EXPECT_EQ(ranged->body, bytes.substr(100, 1024));
    for (const char* refused : { "/api/recordings/466/0/..%2F..%2Fcameras.json.mp4", "/api/recordings/../0/x.mp4",
             "/api/recordings/466/0/20000101T000000Z.mp4" }) {
        const auto result = client.Get(refused);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404) << refused;
    }

    // Killed mid-segment: the unfinished file plays up to its last fragment.
    first.signal(SIGKILL);
    ASSERT_TRUE(first.wait(30s));
    const auto parts = filesUnder(dir / "out", ".part");
    ASSERT_FALSE(parts.empty());
    for (const auto& [part, content] : parts) {
        const auto layout = qvhost::FragmentedMp4::scan(part);
        ASSERT_TRUE(layout && layout->hasMovie) << part;
    }
    const auto finished = filesUnder(dir / "out", ".mp4");

    HostProcess second(kQvhost, { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--seconds", "3" },
        simEnvironment(dir / "report2.txt"));
    ASSERT_EQ(second.wait(90s), qvhost::kExitOk) << second.output();
    for (const auto& [part, content] : parts) {
        EXPECT_FALSE(fs::exists(part)) << part;
        EXPECT_NE(second.output().find(part), std::string::npos) << second.output();
    }
    for (const auto& [file, content] : finished)
        EXPECT_EQ(contentOf(file), content) << file;

    // Every segment of both runs reads as the transmitter's H.264.
    if (kFfprobe.empty())
        return;
    for (const auto& [file, content] : filesUnder(dir / "out", ".mp4")) {
        SCOPED_TRACE(file);
        const Probe probe = ffprobe(file);
        ASSERT_EQ(probe.codec, "h264");
        const bool main = file.find("/0/") != std::string::npos;
        EXPECT_EQ(probe.width, main ? 1280 : 640);
        EXPECT_EQ(probe.height, main ? 720 : 360);
        ASSERT_FALSE(probe.packets.empty());
        EXPECT_TRUE(probe.packets.front().keyframe);
        for (std::size_t i = 1; i < probe.packets.size(); ++i)
            ASSERT_GT(probe.packets[i].dts, probe.packets[i - 1].dts) << "packet " << i;
    }
}

} // namespace
