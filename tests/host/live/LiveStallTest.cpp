// A live viewer whose connection takes nothing is cut, and its place in the
// stream freed, while one that reads goes on.

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/console/ConsoleServer.h"
#include "host/live/LiveGateway.h"
#include "host/live/LiveRoutes.h"
#include "host/live/ViewerStall.h"
#include "tests/host/FreePort.h"
#include "tests/host/live/FixtureStream.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost;
using namespace std::chrono_literals;

// A viewer's connection with a small receive buffer, its request sent.
int openViewer(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string request
        = "GET /api/cameras/466/encoders/0/live.mp4 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

TEST(ViewerStall, OnlyALookThatFindsNothingTakenForTheLimitIsAStall)
{
    const auto start = ViewerStall::Clock::time_point() + 1h;
    ViewerStall stall(start, 2s);
    EXPECT_FALSE(stall.stalled(1000, 500, start + 1s));
    EXPECT_FALSE(stall.stalled(1000, 500, start + 2900ms)) << "1.9 s since the peer last took";
    EXPECT_TRUE(stall.stalled(1000, 500, start + 3s));
    // Taking again, or nothing left waiting, is progress.
    EXPECT_FALSE(stall.stalled(1200, 500, start + 3100ms));
    EXPECT_FALSE(stall.stalled(1200, 0, start + 6s));
    EXPECT_FALSE(stall.stalled(1200, 100, start + 7900ms));
    EXPECT_TRUE(stall.stalled(1200, 100, start + 8s));
}

TEST(LiveViewerCut, AViewerThatReadsNothingIsCutAndItsPlaceFreed)
{
    LiveGateway live(2);
    const int port = test::freeLoopbackPort();
    ConsoleServer console("127.0.0.1", port, std::nullopt);
    LiveRoutes routes(live, 500ms);
    console.add(routes);
    std::string error;
    ASSERT_TRUE(console.start(&error)) << error;

    // The camera, at its pace.
    FixtureStream fixture;
    std::atomic<bool> feeding { true };
    std::thread camera([&] {
        while (feeding) {
            live.frame(fixture.nextDelivered());
            std::this_thread::sleep_for(40ms);
        }
    });
    ASSERT_TRUE(ite::test::eventually([&] { return live.stream("466", 0) != nullptr; }));
    const auto stream = live.stream("466", 0);

    const int reader = openViewer(port);
    const int idle = openViewer(port);
    ASSERT_GE(reader, 0);
    ASSERT_GE(idle, 0);
    std::atomic<bool> reading { true };
    std::atomic<std::size_t> read { 0 };
    std::thread readerThread([&] {
        char buffer[16 * 1024];
        while (reading) {
            const ssize_t n = ::recv(reader, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            read += static_cast<std::size_t>(n);
        }
    });
    EXPECT_TRUE(ite::test::eventually([&] { return stream->viewerCount() == 2; }));
    // The idle viewer's place comes free; the reader's stays and it goes on
    // getting video.
    EXPECT_TRUE(ite::test::eventually([&] { return stream->viewerCount() == 1; }, 10s));
    const std::size_t before = read;
    EXPECT_TRUE(ite::test::eventually([&] { return read > before; }));
    EXPECT_EQ(stream->viewerCount(), 1u);
    // The freed place takes a new viewer.
    const int next = openViewer(port);
    EXPECT_TRUE(ite::test::eventually([&] { return stream->viewerCount() == 2; }));

    reading = false;
    ::shutdown(reader, SHUT_RDWR);
    readerThread.join();
    for (const int fd : { reader, idle, next })
        ::close(fd);
    console.stop();
    feeding = false;
    camera.join();
    live.stop();
}

} // namespace
