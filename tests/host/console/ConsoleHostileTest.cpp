// The console against clients that do not play by the rules: a second
// qvhost on its port, slow connections, forged Host headers, a token in the
// address, methods it does not serve.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/console/ConsoleRun.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

bool sendText(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

TEST(ConsoleHostile, ASecondQvhostOnTheConsolesPortEndsWithExit1AndTheFirstKeepsIt)
{
    TempFolder dir;
    ConsoleRun first(dir);
    ASSERT_TRUE(first.listening()) << first.host().output();
    const std::string port = std::to_string(std::stoi(first.url().substr(first.url().rfind(':') + 1)));

    TempFolder other;
    HostProcess second(kQvhost, { "run", "--plugin", kSimPlugin, "--out", other / "out", "--http", port },
        simEnvironment(other / "report.txt"));
    EXPECT_EQ(second.wait(30s), qvhost::kExitFailure) << second.output();
    EXPECT_NE(second.output().find("port " + port), std::string::npos) << second.output();
    EXPECT_EQ(second.output().find("vendor"), std::string::npos) << "the plug-in was loaded";

    // Every request still reaches the first: one token, always the same.
    std::string token;
    for (int i = 0; i < 6; ++i) {
        const auto page = first.client().Get("/");
        ASSERT_TRUE(page);
        const auto at = page->body.find("console-token\" content=\"");
        ASSERT_NE(at, std::string::npos);
        const std::string seen = page->body.substr(at + 24, 64);
        EXPECT_TRUE(token.empty() || seen == token);
        token = seen;
    }
    EXPECT_EQ(first.stop(), qvhost::kExitOk);
}

TEST(ConsoleHostile, AWellBehavedClientIsServedWhileSlowConnectionsAreHeld)
{
    TempFolder dir;
    ConsoleRun run(dir);
    ASSERT_TRUE(run.listening()) << run.host().output();
    const int port = std::stoi(run.url().substr(run.url().rfind(':') + 1));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    // Each sends a request's first line, then a header line every second:
    // never a whole request, and never silent for long.
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {
        const int fd = qvhost::test::connectToLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendText(fd, "GET /api/cameras HTTP/1.1\r\n" + host));
        slow.push_back(fd);
    }
    httplib::Client& client = run.client();
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    int answered = 0;
    for (int second = 0; second < 5; ++second) {
        for (const int fd : slow)
            sendText(fd, "X-Slow: " + std::to_string(second) + "\r\n");
        for (int i = 0; i < 2; ++i) {
            const auto result = client.Get("/api/cameras");
            EXPECT_TRUE(result && result->status == 200) << "second " << second;
            answered += result && result->status == 200;
            std::this_thread::sleep_for(500ms);
        }
    }
    EXPECT_EQ(answered, 10);
    // None finished its request in time: none was answered, and by now,
    // past the deadline, the console has closed every one.
    int open = 0;
    for (const int fd : slow) {
        pollfd ready { fd, POLLIN | POLLRDHUP, 0 };
        char buffer[256];
        if (::poll(&ready, 1, 0) == 1) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            EXPECT_LE(n, 0) << "a slow request was answered: " << std::string(buffer, n > 0 ? n : 0);
        } else {
            ++open;
        }
        ::close(fd);
    }
    EXPECT_EQ(open, 0) << "slow connections still open";
    EXPECT_EQ(run.stop(), qvhost::kExitOk);
}

TEST(ConsoleHostile, ForgedHostsTokensInTheAddressAndOtherMethodsAreRefused)
{
    TempFolder dir;
    ConsoleRun run(dir);
    ASSERT_TRUE(run.listening()) << run.host().output();
    httplib::Client& client = run.client();
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    const auto at = page->body.find("console-token\" content=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string token = page->body.substr(at + 24, 64);

    // A rebinding page's name: neither the page (and its token) nor a change.
    const httplib::Headers rebound { { "Host", "attacker.example" } };
    EXPECT_EQ(client.Get("/", rebound)->status, 421);
    EXPECT_EQ(client
                  .Post("/api/cameras/466/params", rebound, "token=" + token + "&osdText=x",
                      "application/x-www-form-urlencoded")
                  ->status,
        421);
    EXPECT_EQ(client
                  .Post("/api/cameras/466/params", { { "Origin", "http://attacker.example" } },
                      "token=" + token + "&osdText=x", "application/x-www-form-urlencoded")
                  ->status,
        403);
    // The token counts only in the form's body.
    EXPECT_EQ(
        client.Post("/api/cameras/466/params?token=" + token, httplib::Params { { "osdText", "x" } })->status, 403);

    struct Case {
        const char* method;
        const char* path;
        const char* allow;
    };
    for (const Case& c : { Case { "PUT", "/api/cameras/466/params", "GET, HEAD, POST" },
             Case { "DELETE", "/api/cameras/466/params", "GET, HEAD, POST" }, Case { "DELETE", "/", "GET, HEAD" },
             Case { "PATCH", "/api/cameras", "GET, HEAD" } }) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = "x";
        request.set_header("Content-Type", "text/plain");
        const auto result = client.send(request);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, 405) << c.method << " " << c.path;
        EXPECT_EQ(result->get_header_value("Allow"), c.allow) << c.method << " " << c.path;
    }
    EXPECT_EQ(run.stop(), qvhost::kExitOk);
}

} // namespace
