// The bounds on the console's connections: who makes room when one is
// reached, and the deadline for reading a request. Socket pairs stand for
// the accepted connections; a shut-down one reads its end at once.

#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/http/ConnectionGuard.h"
#include "host/http/GuardedHttpsServer.h"
#include "tests/host/FreePort.h"
#include "tests/host/TempFolder.h"
#include "tests/support/Eventually.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

class Sockets {
public:
    ~Sockets()
    {
        for (const auto& [ours, theirs] : pairs_) {
            ::close(ours);
            ::close(theirs);
        }
    }
    // The server's end of a new connection.
    int open()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return -1;
        pairs_.emplace_back(fds[0], fds[1]);
        return fds[0];
    }
    // True when the server's end of connection i was shut down.
    bool shut(std::size_t i) const
    {
        pollfd entry { pairs_.at(i).first, POLLIN, 0 };
        char byte = 0;
        return ::poll(&entry, 1, 0) == 1 && ::recv(pairs_.at(i).first, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    std::vector<std::pair<int, int>> pairs_;
};

TEST(ConsoleConnectionGuard, TheOldestReaderMakesRoomSoANewClientIsAlwaysAdmitted)
{
    auto now = std::chrono::steady_clock::time_point(1h);
    ConnectionGuard guard({ 6, 3, 3000ms }, [&] { return now; });
    Sockets sockets;
    std::vector<ConnectionGuard::Id> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(guard.admit(sockets.open(), "127.0.0.1"));
        now += 1ms;
    }
    // One of them is being answered: it is not cut short.
    guard.served(ids[0]);
    ids.push_back(guard.admit(sockets.open(), "127.0.0.1"));
    EXPECT_NE(ids.back(), 0u);
    EXPECT_FALSE(sockets.shut(0)) << "a connection being answered made room";
    EXPECT_TRUE(sockets.shut(1)) << "the oldest reader of the address makes room";
    EXPECT_FALSE(sockets.shut(2));
    guard.release(ids[1]);

    // Other addresses fill the rest; then the oldest reader of any makes room.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(guard.admit(sockets.open(), "192.0.2." + std::to_string(i)), 0u);
    EXPECT_NE(guard.admit(sockets.open(), "192.0.2.9"), 0u);
    EXPECT_TRUE(sockets.shut(2));

    // Nothing to evict: only then is a connection refused.
    ConnectionGuard busy({ 2, 2, 3000ms }, [&] { return now; });
    busy.served(busy.admit(sockets.open(), "127.0.0.1"));
    busy.served(busy.admit(sockets.open(), "127.0.0.1"));
    EXPECT_EQ(busy.admit(sockets.open(), "127.0.0.1"), 0u);
}

TEST(ConsoleConnectionGuard, ARequestNotReadInTimeIsCutOff)
{
    auto now = std::chrono::steady_clock::time_point(1h);
    ConnectionGuard guard({ 8, 8, 3000ms }, [&] { return now; });
    Sockets sockets;
    const ConnectionGuard::Id slow = guard.admit(sockets.open(), "127.0.0.1");
    const ConnectionGuard::Id answered = guard.admit(sockets.open(), "127.0.0.1");
    guard.served(answered);
    now += 2s;
    const ConnectionGuard::Id later = guard.admit(sockets.open(), "127.0.0.1");
    EXPECT_EQ(guard.expire(), 0u);
    now += 1s;
    EXPECT_EQ(guard.expire(), 1u);
    EXPECT_TRUE(sockets.shut(0));
    EXPECT_FALSE(sockets.shut(1)) << "an answer is not cut short";
    EXPECT_FALSE(sockets.shut(2));
    // A new request on a kept-alive connection has its own deadline.
    guard.reading(answered);
    now += 2s;
    EXPECT_EQ(guard.expire(), 1u);
    EXPECT_TRUE(sockets.shut(2));
    now += 1s;
    EXPECT_EQ(guard.expire(), 1u);
    EXPECT_TRUE(sockets.shut(1));
    for (const ConnectionGuard::Id id : { slow, answered, later })
        guard.release(id);
}

// Whether the server closed the client's connection.
bool closedByServer(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    char byte = 0;
    return ::poll(&entry, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(ConsoleConnectionGuard, ATlsHandshakeCountsAsAConnectionAndHasTheRequestDeadline)
{
    test::TempFolder folder;
    const std::string certificate = folder.path() + "/cert.pem";
    const std::string key = folder.path() + "/key.pem";
    if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                     "/CN=localhost -keyout "
            + key + " -out " + certificate + " 2>/dev/null")
                        .c_str())
        != 0)
        GTEST_SKIP() << "openssl cannot make a certificate";
    std::atomic<std::chrono::steady_clock::time_point> now { std::chrono::steady_clock::time_point(1h) };
    ConnectionGuard guard({ 1, 1, 3000ms }, [&] { return now.load(); });
    GuardedHttpsServer server(guard, certificate, key);
    const int port = test::freeLoopbackPort();
    ASSERT_TRUE(server.bindExclusive("127.0.0.1", port));
    std::thread listening([&] { server.listen_after_bind(); });

    // Two clients that connect and never say hello, the handshake of each
    // waiting on its thread: with room for one, one makes room for the
    // other.
    const int first = test::connectToLoopback(port);
    const int second = test::connectToLoopback(port);
    ASSERT_TRUE(ite::test::eventually([&] { return closedByServer(first) || closedByServer(second); }));
    const int kept = closedByServer(first) ? second : first;
    EXPECT_FALSE(closedByServer(kept));
    // The deadline cuts a handshake that does not come.
    EXPECT_EQ(guard.expire(), 0u);
    now = now.load() + 3s;
    EXPECT_TRUE(ite::test::eventually([&] {
        guard.expire();
        return closedByServer(kept);
    }));

    server.stop();
    guard.closeAll();
    listening.join();
    ::close(first);
    ::close(second);
}

} // namespace
} // namespace qvhost
