#pragma once
// A client that sends a request with a chunked body as fast as the server
// takes it, up to a bound, and reads the answer's status; and the test
// process's resident memory, to see that the server kept none of it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/host/FreePort.h"

namespace qvhost::test {

// VmRSS of this process, in KiB (0 when unreadable).
inline long residentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Reads the status line of the server's answer (HTTP or RTSP) on the connection and closes
// it; the status, 0 without one.
inline int answerStatus(int fd)
{
    std::string answer;
    char buffer[4096];
    pollfd p { fd, POLLIN, 0 };
    while (answer.find("\r\n") == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // "HTTP/1.1 413 ...", "RTSP/1.0 401 ...".
    const auto space = answer.find(' ');
    if (space == std::string::npos || answer.size() < space + 4
        || !std::isdigit(static_cast<unsigned char>(answer[space + 1])))
        return 0;
    return std::stoi(answer.substr(space + 1, 3));
}

// Sends METHOD PATH with extra header lines and a chunked body of up to
// maxBytes, stopping once the server answers or closes; the answer's
// status (0 without one).
inline int floodChunked(
    int port, const std::string& method, const std::string& path, std::size_t maxBytes, const std::string& headers = {})
{
    const int fd = connectToLoopback(port);
    if (fd < 0)
        return 0;
    const std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nTransfer-Encoding: chunked\r\n" + headers + "\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    char size[16];
    const std::string data(64 * 1024, 'x');
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    const std::string chunk = std::string(size, static_cast<std::size_t>(n)) + data + "\r\n";
    for (std::size_t sent = 0; sent < maxBytes; sent += data.size()) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 0) > 0)
            break;
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(chunk.size()))
            break;
    }
    return answerStatus(fd);
}

} // namespace qvhost::test
