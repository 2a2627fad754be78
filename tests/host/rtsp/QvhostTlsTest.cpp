// qvhost run with --tls-cert and --tls-key: the console over HTTPS (read
// with curl, which checks the certificate) and the streams over RTSPS (read
// with ffprobe), with a certificate made for the test by openssl.

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/rtsp/RtspProbe.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

const std::string kCurl = QVHOST_CURL;
const std::string kOpenssl = QVHOST_OPENSSL;

class QvhostTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kFfprobe.empty() || kCurl.empty() || kOpenssl.empty())
            GTEST_SKIP() << "ffprobe, curl or openssl is not installed";
        certificate_ = folder_ / "cert.pem";
        key_ = folder_ / "key.pem";
        HostProcess make(kOpenssl,
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key_,
                "-out", certificate_ });
        ASSERT_EQ(make.wait(30s), 0) << make.output();
        ::chmod(key_.c_str(), 0600);
    }

    std::unique_ptr<HostProcess> startHost(int http, int rtsp, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { "run", "--plugin", kSimPlugin, "--out", folder_ / "out", "--http",
            std::to_string(http), "--rtsp", std::to_string(rtsp), "--tls-cert", certificate_, "--tls-key", key_ };
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<HostProcess>(kQvhost, args,
            std::map<std::string, std::string> { { "IT930X_SIM_SCENARIO", kHostData + "/rtsp-cameras.scenario" } });
    }

    // curl's exit code and what it printed: the body, then the status.
    std::pair<std::optional<int>, std::string> curl(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "-sS", "--max-time", "10", "--cacert", certificate_, "-w", "\n%{http_code}" });
        HostProcess client(kCurl, args);
        const auto code = client.wait(20s);
        return { code, client.output() };
    }

    TempFolder folder_;
    std::string certificate_;
    std::string key_;
};

TEST_F(QvhostTls, TheConsoleAndTheStreamsRunOverTls)
{
    const int http = freeLoopbackPort();
    const int rtsp = freeLoopbackPort();
    const std::string auth = folder_ / "auth";
    std::ofstream(auth) << "viewer:s3cret\n";
    ::chmod(auth.c_str(), 0600);
    auto host = startHost(http, rtsp, { "--auth", auth });
    const std::string console = "https://127.0.0.1:" + std::to_string(http) + "/";
    ASSERT_TRUE(host->waitForOutput("qvhost: console at " + console + "\n", 30s)) << host->output();
    const std::string stream = "rtsps://127.0.0.1:" + std::to_string(rtsp) + "/466/0";
    ASSERT_TRUE(host->waitForOutput("qvhost: " + stream + "\n", 60s)) << host->output();

    const auto [verified, table] = curl({ "-u", "viewer:s3cret", console + "api/cameras" });
    EXPECT_EQ(verified, 0) << table;
    EXPECT_NE(table.find("\"cameras\""), std::string::npos) << table;
    EXPECT_EQ(table.substr(table.size() - 3), "200") << table;
    // The certificate names the host: another name does not verify.
    const auto [mismatch, ignored] = curl({ "-u", "viewer:s3cret", "--connect-to",
        "other.example:" + std::to_string(http) + ":127.0.0.1:" + std::to_string(http),
        "https://other.example:" + std::to_string(http) + "/" });
    EXPECT_NE(mismatch, 0) << ignored;
    // Plain HTTP on the TLS port gets no page.
    const auto [plain, nothing] = curl({ "http://127.0.0.1:" + std::to_string(http) + "/" });
    EXPECT_EQ(nothing.find("console-token"), std::string::npos) << nothing;
    // It gets a short text saying to use https instead of an empty reply.
    EXPECT_EQ(plain, 0) << nothing;
    EXPECT_NE(nothing.find("https://"), std::string::npos) << nothing;
    EXPECT_EQ(nothing.substr(nothing.size() - 3), "400") << nothing;

    const RtspProbe watched = RtspProbe::read("rtsps://viewer:s3cret@127.0.0.1:" + std::to_string(rtsp) + "/466/0");
    EXPECT_TRUE(watched.decoded()) << watched.output;
    EXPECT_EQ(watched.width, 1280);
    EXPECT_FALSE(RtspProbe::read(stream, 1, 8s).decoded()) << "the credentials are still asked for";
    EXPECT_FALSE(RtspProbe::read("rtsp://viewer:s3cret@127.0.0.1:" + std::to_string(rtsp) + "/466/0", 1, 8s).decoded())
        << "plain RTSP on the RTSPS port";

    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(30s), 0) << host->output();
    EXPECT_EQ(host->output().find("warning"), std::string::npos) << host->output();
}

TEST_F(QvhostTls, AnOpenKeyOrAMissingHalfIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        mode_t keyMode;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "a key readable by every user", { "--tls-cert", certificate_, "--tls-key", key_ }, 0644,
            "is readable by every user" },
        { "a key writable by its group", { "--tls-cert", certificate_, "--tls-key", key_ }, 0620,
            "is writable by other users" },
        { "a certificate without its key", { "--tls-cert", certificate_ }, 0600,
            "--tls-cert and --tls-key go together" },
        { "the certificate as its own key", { "--tls-cert", certificate_, "--tls-key", certificate_ }, 0600,
            "cannot use the certificate" },
    };
    for (const Case& c : cases) {
        ::chmod(key_.c_str(), c.keyMode);
        ::chmod(certificate_.c_str(), 0600);
        std::vector<std::string> args { "run", "--plugin", kSimPlugin, "--out", folder_ / "out", "--http",
            std::to_string(freeLoopbackPort()) };
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostProcess host(kQvhost, args);
        EXPECT_NE(host.wait(30s).value_or(0), 0) << c.what;
        EXPECT_NE(host.output().find(c.message), std::string::npos) << c.what << ": " << host.output();
        EXPECT_EQ(host.output().find("vendor"), std::string::npos) << c.what << ": the plug-in was loaded";
    }
}

} // namespace
