// Request bodies and framing at the console's server, in this process so
// that its resident memory shows what a flood of bodies left behind.

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/host/TempFolder.h"
#include "tests/host/console/ChunkedFlood.h"
#include "tests/host/console/ConsoleInProcess.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;

// Each route of the console, and the body it is refused with.
struct Route {
    const char* method;
    const char* path;
    int status;
};

constexpr Route kRoutes[] = {
    { "GET", "/", 413 },
    { "GET", "/console.js", 413 },
    { "GET", "/console.css", 413 },
    { "GET", "/api/cameras", 413 },
    { "GET", "/api/cameras/466/encoders/0/snapshot.jpg", 413 },
    { "GET", "/api/cameras/466/params", 413 },
    { "POST", "/api/cameras/466/params", 413 },
    { "POST", "/api/cameras", 413 },
    { "POST", "/nowhere", 413 },
    { "GET", "/api/cameras/466/encoders/0/live.mp4", 413 },
    { "GET", "/api/recordings", 413 },
    { "GET", "/api/recordings/466/0/x.mp4", 413 },
    { "GET", "/api/recordings/466/0/spans", 413 },
    { "GET", "/api/recordings/466/0/get?start=2026-12-25T14:05:00Z&duration=60", 413 },
    { "GET", "/metrics", 413 },
    { "PUT", "/api/cameras/466/params", 405 },
    { "DELETE", "/", 405 },
    { "PATCH", "/api/cameras", 405 },
};

TEST(ConsoleRequestLimits, ChunkedBodiesOverTheLimitAreRefusedOnEveryRouteWithoutGrowingMemory)
{
    TempFolder folder;
    ConsoleInProcess console(folder);
    ASSERT_TRUE(console.started());
    constexpr std::size_t kFlood = 64 << 20;
    // The first flood warms the server's threads and buffers up.
    floodChunked(console.port(), "POST", "/api/cameras/466/params", kFlood);
    const long before = residentKib();
    for (const Route& route : kRoutes) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(floodChunked(console.port(), route.method, route.path, kFlood), route.status)
                << route.method << " " << route.path;
    }
    const long after = residentKib();
    // Unbounded, each flood kept up to 64 MiB; bounded, a few KiB each.
    EXPECT_LT(after - before, 16 * 1024) << "from " << before << " KiB to " << after << " KiB";

    // The console still answers.
    httplib::Client client("127.0.0.1", console.port());
    const auto page = client.Get("/api/cameras");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST(ConsoleRequestLimits, BodiesAndHostsAreCheckedBeforeTheBodyIsRead)
{
    TempFolder folder;
    ConsoleInProcess console(folder);
    ASSERT_TRUE(console.started());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(console.port()) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::string form
        = "POST /api/cameras/466/params HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\n";
    const Case cases[] = {
        { "two Host headers", "GET /api/cameras HTTP/1.1\r\n" + host + host + "\r\n", 400 },
        { "a body on a route without one", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nabcde", 413 },
        { "a length of nothing", "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 200 },
        { "a form over its limit", form + "Content-Length: 20000\r\n\r\n", 413 },
        { "a malformed length", form + "Content-Length: 12x\r\n\r\n", 400 },
        { "two lengths", form + "Content-Length: 3\r\nContent-Length: 3\r\n\r\na=b", 400 },
        { "length and chunks", form + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=b\r\n0\r\n\r\n",
            400 },
        { "another transfer coding", form + "Transfer-Encoding: gzip\r\n\r\n", 400 },
        { "a body without a length", form + "\r\n", 411 },
        // Within the limit, chunked, the form reaches its route: the token
        // is what it lacks.
        { "a chunked form", form + "Transfer-Encoding: chunked\r\n\r\n3\r\na=b\r\n0\r\n\r\n", 403 },
        { "a chunked form over its limit",
            form + "Transfer-Encoding: chunked\r\n\r\n4e20\r\n" + std::string(20000, 'a') + "\r\n0\r\n\r\n", 413 },
        { "a form within its limit", form + "Content-Length: 3\r\n\r\na=b", 403 },
    };
    for (const Case& c : cases) {
        const int fd = connectToLoopback(console.port());
        ASSERT_GE(fd, 0);
        ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        EXPECT_EQ(answerStatus(fd), c.status) << c.what;
    }
}

} // namespace
