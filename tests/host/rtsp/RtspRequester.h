#pragma once
// A bare RTSP control connection: sends one request at a time and returns
// the whole response, for what a player does that a test must control.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace qvhost::test {

class RtspRequester {
public:
    // From the source address when given (another loopback address, say).
    RtspRequester(const std::string& address, int port, const std::string& source = {})
        : fd_(connectTo(address, port, source))
    {
    }
    // A connected TCP socket, or -1.
    static int connectTo(const std::string& address, int port, const std::string& source = {})
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!source.empty()) {
            sockaddr_in from {};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    }
    ~RtspRequester()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RtspRequester(const RtspRequester&) = delete;
    RtspRequester& operator=(const RtspRequester&) = delete;

    // The response's head and body; empty when none came within 10 s.
    std::string request(const std::string& method, const std::string& url, const std::string& headers)
    {
        const std::string text
            = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++sequence_) + "\r\n" + headers + "\r\n";
        if (fd_ < 0 || ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return {};
        std::string response;
        while (!complete(response)) {
            pollfd ready = { fd_, POLLIN, 0 };
            char buffer[4096];
            if (::poll(&ready, 1, 10000) <= 0)
                return {};
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            response.append(buffer, static_cast<std::size_t>(n));
        }
        return response;
    }

    // Sends text as it is (a request cut short, say); false when it could not.
    bool send(const std::string& text) const
    {
        return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    // True once the server has closed the connection, even with data it
    // sent still unread.
    bool closedByServer() const
    {
        pollfd ready = { fd_, POLLRDHUP, 0 };
        return fd_ < 0 || (::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLRDHUP | POLLHUP)));
    }

    // The session id of a SETUP response.
    static std::string session(const std::string& response)
    {
        const std::size_t at = response.find("Session: ");
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + 9;
        return response.substr(from, response.find_first_of(";\r", from) - from);
    }

private:
    static bool complete(const std::string& response)
    {
        const std::size_t head = response.find("\r\n\r\n");
        if (head == std::string::npos)
            return false;
        const std::size_t length = response.find("Content-Length: ");
        const std::size_t body
            = length == std::string::npos || length > head ? 0 : std::stoul(response.substr(length + 16));
        return response.size() >= head + 4 + body;
    }

    int fd_;
    int sequence_ = 0;
};

} // namespace qvhost::test
