// qvhost run --rtsp end to end: every encoder of every emulated camera read
// back by ffprobe over loopback, and the credentials of --auth asked for.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/rtsp/RtspProbe.h"
#include "tests/host/rtsp/RtspRequester.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

class QvhostRtsp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kFfprobe.empty())
            GTEST_SKIP() << "ffprobe is not installed";
        port_ = freeLoopbackPort();
        ASSERT_GT(port_, 0);
    }

    std::unique_ptr<HostProcess> startHost(
        std::vector<std::string> extra = {}, const std::string& scenario = "rtsp-cameras.scenario")
    {
        std::vector<std::string> args { "run", "--plugin", kSimPlugin, "--out", folder_ / "out", "--rtsp",
            std::to_string(port_) };
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<HostProcess>(kQvhost, args,
            std::map<std::string, std::string> { { "IT930X_SIM_SCENARIO", kHostData + "/" + scenario } });
    }

    std::string url(const std::string& userInfo, const std::string& camera, int encoder) const
    {
        return "rtsp://" + userInfo + "127.0.0.1:" + std::to_string(port_) + "/" + camera + "/"
            + std::to_string(encoder);
    }

    static void stop(HostProcess& host)
    {
        host.signal(SIGTERM);
        EXPECT_EQ(host.wait(30s), 0) << host.output();
    }

    TempFolder folder_;
    int port_ = 0;
};

TEST_F(QvhostRtsp, ServesEveryEncoderOfEveryCamera)
{
    auto host = startHost();
    struct Case {
        const char* camera;
        int encoder;
        int width;
        int height;
    };
    const Case cases[]
        = { { "466", 0, 1280, 720 }, { "466", 1, 640, 360 }, { "467", 0, 1280, 720 }, { "467", 1, 640, 360 } };
    for (const Case& c : cases)
        ASSERT_TRUE(host->waitForOutput("qvhost: " + url("", c.camera, c.encoder) + "\n", 60s)) << host->output();
    for (const Case& c : cases) {
        const RtspProbe probe = RtspProbe::read(url("", c.camera, c.encoder));
        EXPECT_TRUE(probe.decoded()) << c.camera << "/" << c.encoder << ": " << probe.output;
        EXPECT_EQ(probe.width, c.width) << c.camera << "/" << c.encoder;
        EXPECT_EQ(probe.height, c.height) << c.camera << "/" << c.encoder;
        EXPECT_GE(probe.frames, 25) << c.camera << "/" << c.encoder;
    }
    stop(*host);
    EXPECT_NE(host->output().find("qvhost: rtsp: "), std::string::npos) << host->output();
}

TEST_F(QvhostRtsp, WithAuthOnlyTheRightCredentialsPass)
{
    const std::string auth = folder_ / "auth";
    std::ofstream(auth) << "viewer:s3cret\n";
    ::chmod(auth.c_str(), 0600);
    auto host = startHost({ "--auth", auth });
    ASSERT_TRUE(host->waitForOutput("qvhost: " + url("", "466", 0) + "\n", 60s)) << host->output();
    struct Case {
        const char* userInfo;
        bool passes;
    };
    for (const Case& c : { Case { "", false }, Case { "viewer:wrong@", false }, Case { "viewer:s3cret@", true } }) {
        const RtspProbe probe = RtspProbe::read(url(c.userInfo, "466", 0), 1);
        EXPECT_EQ(probe.decoded(), c.passes) << c.userInfo << ": " << probe.output;
    }
    stop(*host);
    EXPECT_EQ(host->output().find("s3cret"), std::string::npos) << "the password must never be shown";
}

TEST_F(QvhostRtsp, APortInUseEndsTheRun)
{
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    auto host = startHost();
    EXPECT_EQ(host->wait(30s), 1) << host->output();
    EXPECT_NE(host->output().find("cannot serve RTSP on 127.0.0.1 port " + std::to_string(port_)), std::string::npos)
        << host->output();
    ::close(taken);
}

// The receiver is unplugged while the camera streams and plugged back: the
// stream keeps its URL and delivers again once the plug-in has reopened the
// receiver. A probe during the outage gets at most the replayed group and
// then waits in vain; one after it reads two seconds of live frames.
TEST_F(QvhostRtsp, TheSameUrlDeliversAgainAfterTheReceiverIsPluggedBackIn)
{
    auto host = startHost({}, "rtsp-replug.scenario");
    const std::string line = "qvhost: " + url("", "466", 0) + "\n";
    ASSERT_TRUE(host->waitForOutput(line, 60s)) << host->output();
    EXPECT_TRUE(RtspProbe::read(url("", "466", 0), 1).decoded()) << host->output();
    ASSERT_TRUE(host->waitForOutput("[Rx watchdog] Rx 0 device lost. reopening.\n", 60s)) << host->output();

    RtspProbe again;
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
        again = RtspProbe::read(url("", "466", 0), 2, 10s);
    } while (!(again.decoded() && again.frames >= 40) && std::chrono::steady_clock::now() < end);
    EXPECT_TRUE(again.decoded()) << again.output << host->output();
    EXPECT_GE(again.frames, 40) << "two seconds of live frames after the replug";
    stop(*host);
    const std::string output = host->output();
    EXPECT_EQ(output.find(line), output.rfind(line)) << "the stream was announced again under a new mount";
}

// A flood of idle connections under a small descriptor limit: those beyond
// the gateway's bound (a quarter of the limit in all, 32 per address) are
// refused at once, the rest dropped when no request comes, and the
// recordings go on meanwhile without running out of descriptors.
TEST_F(QvhostRtsp, IdleConnectionsBeyondTheBoundAreRefusedWhileARecordingGoesOn)
{
    const std::string prlimit = "/usr/bin/prlimit";
    if (::access(prlimit.c_str(), X_OK) != 0)
        GTEST_SKIP() << "prlimit is not installed";
    std::vector<std::string> args { "--nofile=256:256", kQvhost, "run", "--plugin", kSimPlugin, "--out",
        folder_ / "out", "--rtsp", std::to_string(port_) };
    HostProcess host(prlimit, args,
        std::map<std::string, std::string> { { "IT930X_SIM_SCENARIO", kHostData + "/rtsp-cameras.scenario" } });
    ASSERT_TRUE(host.waitForOutput("qvhost: " + url("", "466", 0) + "\n", 60s)) << host.output();
    const auto recorded = [&] {
        std::uintmax_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ / "out"))
            if (entry.is_regular_file())
                bytes += entry.file_size();
        return bytes;
    };
    ASSERT_TRUE(ite::test::eventually([&] { return recorded() > 0; }, 60s)) << host.output();

    // 40 from each of three addresses: 32 a address and 64 in all pass.
    std::vector<std::unique_ptr<RtspRequester>> idle;
    for (const char* source : { "127.0.0.1", "127.0.0.2", "127.0.0.3" })
        for (int i = 0; i < 40; ++i)
            idle.push_back(std::make_unique<RtspRequester>("127.0.0.1", port_, source));
    const auto closed
        = [&] { return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closedByServer(); }); };
    EXPECT_TRUE(ite::test::eventually([&] { return closed() >= 120 - 64; }, 10s)) << closed();
    const std::uintmax_t during = recorded();
    EXPECT_TRUE(ite::test::eventually([&] { return recorded() > during; }, 30s)) << "the recording paused";
    // Those let in said nothing: dropped after the request deadline.
    EXPECT_TRUE(ite::test::eventually([&] { return closed() == 120; }, 20s)) << closed();
    const RtspProbe probe = RtspProbe::read(url("", "466", 0), 1);
    EXPECT_TRUE(probe.decoded()) << probe.output;
    stop(host);
    EXPECT_EQ(host.output().find("Too many open files"), std::string::npos) << host.output();
}

} // namespace
