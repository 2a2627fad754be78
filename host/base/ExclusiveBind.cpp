#include "host/base/ExclusiveBind.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvhost {

namespace {

constexpr int kBacklog = 128;

} // namespace

void ExclusiveBind::configure(int fd, int type)
{
    const int yes = 1;
    if (type == SOCK_STREAM)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string ExclusiveBind::failure(const std::string& address, int port)
{
    return "cannot listen on " + address + " port " + std::to_string(port);
}

int ExclusiveBind::open(const std::string& address, int port, int type, std::string& error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); code != 0) {
        error = failure(address, port) + ": " + ::gai_strerror(code);
        return -1;
    }
    int fd = -1;
    int lastError = 0;
    for (const addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        configure(fd, type);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || (type == SOCK_STREAM && ::listen(fd, kBacklog) != 0)) {
            lastError = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        error = failure(address, port) + ": " + std::strerror(lastError);
    return fd;
}

} // namespace qvhost
