#include "host/http/ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace qvhost {

namespace {

thread_local ConnectionStream* currentStream = nullptr;

void describe(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

} // namespace

ConnectionStream::ConnectionStream(
    int fd, SSL* ssl, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout)
    : fd_(fd)
    , ssl_(ssl)
    , readTimeout_(readTimeout)
    , writeTimeout_(writeTimeout)
{
}

bool ConnectionStream::ready(short events, std::chrono::microseconds timeout) const
{
    pollfd entry { fd_, events, 0 };
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
    int result = 0;
    do
        result = ::poll(&entry, 1, ms);
    while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & (events | POLLHUP | POLLERR));
}

bool ConnectionStream::is_readable() const
{
    return (ssl_ && SSL_pending(ssl_) > 0) || ready(POLLIN, readTimeout_);
}

bool ConnectionStream::is_writable() const
{
    return ready(POLLOUT, writeTimeout_);
}

ConnectionStream* ConnectionStream::current()
{
    return currentStream;
}

void ConnectionStream::setCurrent(ConnectionStream* stream)
{
    currentStream = stream;
}

void ConnectionStream::beginRequest()
{
    budget_ = kHeaderBytes;
    overran_ = false;
    closing_ = false;
}

void ConnectionStream::allowBody(std::size_t bytes)
{
    budget_ = bytes;
}

ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    if (budget_ == 0) {
        overran_ = true;
        return -1;
    }
    size = std::min(size, budget_);
    const ssize_t n = receive(ptr, size);
    if (n > 0)
        budget_ -= static_cast<std::size_t>(n);
    return n;
}

ssize_t ConnectionStream::receive(char* ptr, size_t size)
{
    if (!is_readable())
        return -1;
    if (!ssl_) {
        ssize_t n = 0;
        do
            n = ::recv(fd_, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
    return n > 0 ? n : (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    if (!is_writable())
        return -1;
    if (!ssl_) {
        ssize_t n = 0;
        do
            n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
    return n > 0 ? n : -1;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, ip, port);
}

bool ConnectionStream::awaitRequest(std::chrono::seconds timeout, const std::atomic<socket_t>& listening) const
{
    if (ssl_ && SSL_pending(ssl_) > 0)
        return true;
    constexpr auto kStep = std::chrono::milliseconds(50);
    for (auto waited = std::chrono::milliseconds(0); waited < timeout; waited += kStep) {
        if (listening == INVALID_SOCKET)
            return false;
        if (ready(POLLIN, kStep)) {
            // An orderly close reads as "readable": the read finds its end.
            return true;
        }
    }
    return false;
}

} // namespace qvhost
