// qvhost run --clip-before/--clip-after: a VMS's POST /api/cameras/ID/clip
// leaves a clip per encoder that plays from a keyframe; bad requests are
// answered with their status and a message.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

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
namespace fs = std::filesystem;

TEST(QvhostClip, APostLeavesAClipOfEachEncoderWithItsPreRoll)
{
    TempFolder dir;
    const int port = freeLoopbackPort();
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--segment", "2", "--http", std::to_string(port),
            "--clip-before", "3", "--clip-after", "2" },
        simEnvironment(dir / "report.txt"));
    ASSERT_TRUE(host.waitForOutput("camera 466 encoder 1: first frame", 90s)) << host.output();
    httplib::Client client("127.0.0.1", port);
    // Enough recorded for the pre-roll.
    ASSERT_TRUE(ite::test::eventually(
        [&] {
            std::error_code ec;
            return fs::exists(dir / "out/466/0", ec)
                && std::distance(fs::directory_iterator(dir / "out/466/0"), {}) >= 3;
        },
        30s, 100ms));

    struct Refused {
        const char* path;
        int status;
    };
    for (const Refused& r :
        { Refused { "/api/cameras/999/clip", 404 }, Refused { "/api/cameras/466/clip?encoder=2", 400 },
            Refused { "/api/cameras/466/clip?time=yesterday", 400 },
            Refused { "/api/cameras/466/clip?time=1969-12-31T23:59:59Z", 400 },
            Refused { "/api/cameras/466/clip?time=2099-01-01T00:00:00Z", 400 } }) {
        const auto result = client.Post(r.path);
        ASSERT_TRUE(result) << r.path;
        EXPECT_EQ(result->status, r.status) << r.path << " " << result->body;
        EXPECT_TRUE(nlohmann::json::parse(result->body, nullptr, false).contains("error")) << r.path;
    }
    const auto taken = client.Post("/api/cameras/466/clip");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 202) << taken->body;
    for (int encoder : { 0, 1 }) {
        const std::string line = "clips/466/" + std::to_string(encoder) + "/";
        ASSERT_TRUE(host.waitForOutput(line, 30s)) << host.output();
    }
    host.signal(SIGTERM);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();

    std::size_t clips = 0;
    for (const auto& f : fs::recursive_directory_iterator(dir / "out/clips")) {
        if (!f.is_regular_file() || f.path().extension() != ".mp4")
            continue;
        ++clips;
        SCOPED_TRACE(f.path().string());
        const auto layout = qvhost::FragmentedMp4::scan(f.path());
        ASSERT_TRUE(layout && layout->hasMovie);
        // Three seconds before and two after, from a keyframe at or before.
        EXPECT_GE(layout->seconds(), 4.9);
        if (!kFfprobe.empty()) {
            const Probe probe = ffprobe(f.path());
            ASSERT_FALSE(probe.packets.empty());
            EXPECT_TRUE(probe.packets.front().keyframe);
        }
    }
    EXPECT_EQ(clips, 2u);
}

} // namespace
