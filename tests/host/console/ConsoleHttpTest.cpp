// The web console over HTTP, as a script or a browser reaches it: qvhost run
// --http over the sim library and two emulated transmitters (466 on channel
// 1, 467 on channel 5).

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/console/ConsoleRun.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using nlohmann::json;

bool bothStreaming(const json& table)
{
    return streaming(table, "466") && streaming(table, "467");
}

// Both cameras past their first seconds, when the frame rates have settled.
bool bothSteady(const json& table)
{
    if (!bothStreaming(table))
        return false;
    for (const json& camera : table["cameras"])
        for (const json& encoder : camera["encoders"])
            if (encoder["frames"].get<int>() < 100)
                return false;
    return true;
}

// The run's request token, from the page.
std::string tokenOf(ConsoleRun& run)
{
    const auto page = run.client().Get("/");
    static constexpr std::string_view kMeta = "name=\"console-token\" content=\"";
    const auto at = page ? page->body.find(kMeta) : std::string::npos;
    if (at == std::string::npos)
        return {};
    const std::string token = page->body.substr(at + kMeta.size(), 64);
    return token.find_first_not_of("0123456789abcdef") == std::string::npos ? token : std::string();
}

std::string valueOf(ConsoleRun& run, const std::string& camera, const std::string& param)
{
    const auto result = run.client().Get("/api/cameras/" + camera + "/params");
    if (!result || result->status != 200)
        return "(no answer)";
    const json form = json::parse(result->body);
    for (const json& group : form["groups"])
        for (const json& p : group["params"])
            if (p["id"] == param)
                return p["value"].is_string() ? p["value"].get<std::string>() : "(null)";
    return "(missing)";
}

TEST(ConsoleHttp, ServesTheTableThePageTheFormsAndASnapshotOfEveryEncoder)
{
    TempFolder dir;
    ConsoleRun run(dir);
    ASSERT_TRUE(run.listening()) << run.host().output();
    const json table = run.waitForTable(bothSteady, 60s);
    ASSERT_TRUE(bothSteady(table)) << table.dump(1);

    // Both receivers hear both transmitters: which serves which is the
    // searches' race, but each serves one.
    EXPECT_NE((*tableCamera(table, "466"))["receiver"], (*tableCamera(table, "467"))["receiver"]);
    struct Expected {
        const char* id;
        const char* channel;
    };
    for (const Expected& e : { Expected { "466", "1 (189/6 MHz)" }, Expected { "467", "5 (237/6 MHz)" } }) {
        const json& camera = *tableCamera(table, e.id);
        EXPECT_TRUE(camera["receiver"] == "0" || camera["receiver"] == "1") << camera;
        EXPECT_EQ(camera["channel"], e.channel);
        EXPECT_EQ(camera["present"], "true");
        ASSERT_EQ(camera["encoders"].size(), 2U);
        for (const json& encoder : camera["encoders"]) {
            // The fixture runs at 25 frames per second on both encoders; a
            // busy machine bunches them from one tick to the next.
            EXPECT_NEAR(encoder["framesPerSecond"].get<double>(), 25.0, 15.0) << encoder;
            EXPECT_GT(encoder["kbitPerSecond"].get<double>(), 50.0) << encoder;
            EXPECT_GT(encoder["frames"].get<int>(), 0);
            EXPECT_TRUE(encoder["firstFrameSeconds"].is_number());
        }

        const auto params = run.client().Get(std::string("/api/cameras/") + e.id + "/params");
        ASSERT_TRUE(params && params->status == 200);
        const json form = json::parse(params->body);
        std::vector<std::string> groups;
        std::size_t count = 0;
        for (const json& group : form["groups"]) {
            groups.push_back(group["name"]);
            count += group["params"].size();
        }
        EXPECT_EQ(groups, (std::vector<std::string> { "Signal", "Receiver", "Camera", "OSD" }));
        EXPECT_EQ(count, 26U);
        const json& channel = form["groups"][0]["params"][0];
        EXPECT_EQ(channel["id"], "channel");
        EXPECT_EQ(channel["choices"].size(), 16U);
        EXPECT_EQ(channel["value"], e.channel);
        EXPECT_EQ(valueOf(run, e.id, "txID"), e.id);
        EXPECT_EQ(valueOf(run, e.id, "osdText"), std::string("Camera ") + e.id);

        for (const char* encoder : { "0", "1" }) {
            const auto picture
                = run.client().Get(std::string("/api/cameras/") + e.id + "/encoders/" + encoder + "/snapshot.jpg");
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->status, 200) << picture->body;
            EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
            EXPECT_EQ(picture->body.substr(0, 2), "\xff\xd8");
        }
    }

    const auto page = run.client().Get("/");
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(tokenOf(run).size(), 64U);
    EXPECT_NE(page->body.find("<script src=\"/console.js\""), std::string::npos);
    for (const char* asset : { "/console.js", "/console.css" }) {
        const auto served = run.client().Get(asset);
        ASSERT_TRUE(served) << asset;
        EXPECT_EQ(served->status, 200) << asset;
        EXPECT_GT(served->body.size(), 500U) << asset;
    }
    EXPECT_EQ(run.stop(), qvhost::kExitOk) << run.host().output();
}

TEST(ConsoleHttp, RefusedRequestsChangeNothingAndAValidChangeIsCommitted)
{
    TempFolder dir;
    ConsoleRun run(dir);
    ASSERT_TRUE(run.listening()) << run.host().output();
    ASSERT_TRUE(bothStreaming(run.waitForTable(bothStreaming, 60s)));
    const std::string token = tokenOf(run);
    ASSERT_FALSE(token.empty());

    struct Case {
        const char* what;
        std::string path;
        httplib::Params form;
        int status;
    };
    const std::string camera = "/api/cameras/467/params";
    const Case cases[] = {
        { "no token", camera, { { "osdText", "x" } }, 403 },
        { "a wrong token", camera, { { "token", std::string(64, '0') }, { "osdText", "x" } }, 403 },
        { "a second, wrong token", camera,
            { { "token", token }, { "token", std::string(64, '0') }, { "osdText", "x" } }, 403 },
        { "an unknown camera", "/api/cameras/468/params", { { "token", token }, { "osdText", "x" } }, 404 },
        { "an unknown parameter", camera, { { "token", token }, { "osdText", "x" }, { "gain", "3" } }, 404 },
        { "an overlong text", camera, { { "token", token }, { "osdText", std::string(256, 'x') } }, 400 },
        { "a control character", camera, { { "token", token }, { "osdText", "two\r\nlines" } }, 400 },
        { "a channel out of the table", camera, { { "token", token }, { "channel", "16" } }, 400 },
        { "a malformed channel", camera, { { "token", token }, { "osdText", "x" }, { "channel", "abc" } }, 400 },
        { "a read-only parameter", camera, { { "token", token }, { "strength", "100" } }, 400 },
        { "a parameter twice", camera, { { "token", token }, { "osdText", "x" }, { "osdText", "y" } }, 400 },
    };
    for (const Case& c : cases) {
        const auto result = run.client().Post(c.path, c.form);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
        const json body = json::parse(result->body, nullptr, false);
        EXPECT_TRUE(body.contains("error")) << c.what << ": " << result->body;
        EXPECT_FALSE(body.contains("results")) << c.what << ": nothing may have been written";
    }
    // A state change needs a POST: the same fields in a query change nothing.
    EXPECT_EQ(run.client().Get(camera + "?token=" + token + "&osdText=x")->status, 200);
    EXPECT_EQ(run.client().Get("/api/cameras/468/encoders/0/snapshot.jpg")->status, 404);
    EXPECT_EQ(run.client().Get("/api/cameras/467/encoders/2/snapshot.jpg")->status, 404);
    EXPECT_EQ(valueOf(run, "467", "osdText"), "Camera 467");
    EXPECT_EQ(valueOf(run, "467", "channel"), "5 (237/6 MHz)");

    // The plug-in reads the camera's configuration first (the text shows
    // "NONE" until then); a commit before it would be overwritten by it.
    ASSERT_TRUE(ite::test::eventually([&] { return valueOf(run, "466", "osdText") == "Camera 466"; }, 60s))
        << valueOf(run, "466", "osdText");
    const auto valid = run.client().Post("/api/cameras/466/params",
        httplib::Params {
            { "token", token }, { "osdText", "Gate 3" }, { "osdLogoFmt", valueOf(run, "466", "osdLogoFmt") } });
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid->status, 200) << valid->body;
    const json answer = json::parse(valid->body);
    EXPECT_EQ(answer["results"]["osdText"]["ok"], true);
    EXPECT_EQ(answer["results"]["osdLogoFmt"]["message"], "unchanged");
    EXPECT_EQ(answer["committed"], true);
    EXPECT_EQ(valueOf(run, "466", "osdText"), "Gate 3");
    // The transmitter has taken the text once it answers the command.
    EXPECT_TRUE(run.host().waitForOutput("[RC] cmd 0x8185 OK!", 30s)) << run.host().output();

    EXPECT_EQ(run.stop(), qvhost::kExitOk) << run.host().output();
    const std::string report = contentOf(run.report());
    EXPECT_NE(report.find("transmitter 466 channel 1 osd-text Gate 3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("transmitter 467 channel 5 osd-text Camera 467\n"), std::string::npos) << report;
}

TEST(ConsoleHttp, WithCredentialsEveryRequestNeedsThem)
{
    TempFolder dir;
    const std::string auth = dir / "auth";
    std::ofstream(auth) << "viewer:s3cret-pass\n";
    ::chmod(auth.c_str(), 0600);
    ConsoleRun run(dir, { "--auth", auth });
    ASSERT_TRUE(run.listening()) << run.host().output();

    httplib::Client& client = run.client();
    for (const char* path : { "/", "/api/cameras", "/console.js", "/api/cameras/466/params", "/metrics",
             "/api/cameras/466/encoders/0/live.mp4", "/api/health", "/api/cameras/466/link", "/api/events",
             "/nowhere" }) {
        const auto anonymous = client.Get(path);
        ASSERT_TRUE(anonymous) << path;
        EXPECT_EQ(anonymous->status, 401) << path;
        EXPECT_EQ(anonymous->get_header_value("WWW-Authenticate"), "Basic realm=\"qvhost console\", charset=\"UTF-8\"");
    }
    // Without credentials a change is refused before its token is looked at.
    EXPECT_EQ(client.Post("/api/cameras/466/params", httplib::Params { { "osdText", "x" } })->status, 401);

    for (const auto& [user, password] : { std::pair { "viewer", "s3cret-pas" }, std::pair { "viewer", "s3cret-pass " },
             std::pair { "Viewer", "s3cret-pass" }, std::pair { "", "" } }) {
        client.set_basic_auth(user, password);
        EXPECT_EQ(client.Get("/api/cameras")->status, 401) << user << ":" << password;
    }
    client.set_basic_auth("viewer", "s3cret-pass");
    EXPECT_EQ(client.Get("/")->status, 200);
    const auto table = client.Get("/api/cameras");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->status, 200);
    EXPECT_TRUE(json::parse(table->body)["cameras"].is_array());
    EXPECT_EQ(client.Get("/metrics")->status, 200);
    EXPECT_EQ(client.Get("/api/events")->status, 200);

    EXPECT_EQ(run.stop(), qvhost::kExitOk);
    EXPECT_EQ(run.host().output().find("s3cret"), std::string::npos) << run.host().output();
}

TEST(ConsoleHttp, APortInUseEndsTheRunBeforeThePluginLoads)
{
    TempFolder dir;
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    HostProcess host(kQvhost, { "run", "--plugin", kSimPlugin, "--out", dir / "out", "--http", port },
        simEnvironment(dir / "report.txt"));
    EXPECT_EQ(host.wait(30s), qvhost::kExitFailure);
    ::close(taken);
    EXPECT_NE(host.output().find("qvhost: console: cannot listen on 127.0.0.1 port " + port), std::string::npos)
        << host.output();
    EXPECT_EQ(host.output().find("vendor"), std::string::npos) << "the plug-in was loaded";
}

} // namespace
