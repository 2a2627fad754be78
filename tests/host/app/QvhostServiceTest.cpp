// Under a service manager qvhost reports on the socket NOTIFY_SOCKET names:
// ready, its status and the watchdog's keep-alive while it runs, stopping at
// the end, in that order.

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

// The service manager's end: a datagram socket at a path.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool bound() const { return bound_; }

    // Every datagram that has arrived, one message each.
    std::vector<std::string> received()
    {
        std::vector<std::string> messages;
        pollfd ready = { fd_, POLLIN, 0 };
        while (::poll(&ready, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            messages.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return messages;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(QvhostService, NotifiesReadyAliveAndStoppingInOrder)
{
    TempFolder dir;
    NotifySocket socket(dir / "notify");
    ASSERT_TRUE(socket.bound());
    auto env = simEnvironment(dir / "report");
    env["NOTIFY_SOCKET"] = dir / "notify";
    env["WATCHDOG_USEC"] = "2000000";
    HostProcess host(kQvhost, { "run", "--seconds", "3", "--out", dir / "out" }, env);
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();

    const std::vector<std::string> messages = socket.received();
    auto first = [&](const std::string& text) {
        return std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.find(text) != std::string::npos;
        }) - messages.begin();
    };
    const auto count = static_cast<long>(messages.size());
    ASSERT_LT(first("READY=1"), count);
    ASSERT_LT(first("WATCHDOG=1"), count);
    ASSERT_LT(first("STOPPING=1"), count);
    EXPECT_EQ(first("READY=1"), 0);
    EXPECT_LT(first("READY=1"), first("WATCHDOG=1"));
    EXPECT_EQ(first("STOPPING=1"), count - 1) << "nothing after stopping";
    for (const std::string& message : messages) {
        if (message.find("STATUS=") != std::string::npos && message.find("STOPPING=1") == std::string::npos) {
            EXPECT_NE(message.find("camera(s) streaming"), std::string::npos) << message;
        }
    }
}

} // namespace
