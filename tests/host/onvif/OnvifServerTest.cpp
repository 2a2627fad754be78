#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/onvif/OnvifServer.h"

namespace {

using qvhost::OnvifDirectory;
using qvhost::OnvifServer;

// A listener on a free loopback port that offers to share it.
class SharingListener {
public:
    SharingListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SharingListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(OnvifServer, APortInUseIsRefusedEvenWhenItsListenerSharesPorts)
{
    SharingListener other;
    ASSERT_GT(other.port(), 0);
    OnvifDirectory directory;
    OnvifServer server("127.0.0.1", other.port(), std::nullopt, directory);
    std::string error;
    EXPECT_FALSE(server.start(error));
    EXPECT_EQ(error, "onvif: cannot listen on 127.0.0.1 port " + std::to_string(other.port()));
}

} // namespace
