#include "bench/RtspLoadClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace bench {

namespace {

// Sends a request and reads its answer (header and body); the bytes after
// it, if any, are counted as stream.
bool request(int fd, const std::string& text, std::string& answer, uint64_t& extra)
{
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return false;
    std::string got;
    char chunk[4096];
    while (true) {
        const std::size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            const std::size_t at = got.find("Content-Length:");
            if (at != std::string::npos && at < end)
                length = std::strtoul(got.c_str() + at + 15, nullptr, 10);
            if (got.size() >= end + 4 + length) {
                answer = got.substr(0, end + 4 + length);
                extra = got.size() - answer.size();
                return answer.rfind("RTSP/1.0 200", 0) == 0;
            }
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        got.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string header(const std::string& answer, const std::string& name)
{
    const std::size_t at = answer.find(name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + name.size() + 2;
    return answer.substr(from, answer.find_first_of(";\r", from) - from);
}

} // namespace

RtspLoadClients::~RtspLoadClients()
{
    stop();
}

int RtspLoadClients::play(const std::string& url, int port, int index)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Ten clients a loopback address, as from hosts of their own: a server
    // bounds its connections per address.
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(index / 10));
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    std::string answer;
    uint64_t extra = 0;
    const bool played
        = request(fd, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n", answer, extra)
        && request(fd,
            "SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
            answer, extra)
        && request(fd, "PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + header(answer, "Session") + "\r\n\r\n",
            answer, extra);
    if (!played) {
        ::close(fd);
        return -1;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->bytes = extra;
    clients_.push_back(std::move(client));
    return fd;
}

int RtspLoadClients::start(const std::string& url, int count)
{
    const int port = std::atoi(url.c_str() + url.find(':', 7) + 1);
    int playing = 0;
    for (int i = 0; i < count; ++i)
        playing += play(url, port, i) >= 0 ? 1 : 0;
    reader_ = std::thread([this] { read(); });
    return playing;
}

void RtspLoadClients::read()
{
    std::vector<pollfd> fds;
    for (const auto& client : clients_)
        fds.push_back({ client->fd, POLLIN, 0 });
    static char sink[1 << 16];
    while (!stop_.load()) {
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const ssize_t n = ::recv(fds[i].fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0)
                clients_[i]->bytes.fetch_add(static_cast<uint64_t>(n));
            else if (n == 0)
                fds[i].events = 0;
        }
    }
}

uint64_t RtspLoadClients::leastBytesSinceLast()
{
    uint64_t least = std::numeric_limits<uint64_t>::max();
    for (const auto& client : clients_) {
        const uint64_t now = client->bytes.load();
        least = std::min(least, now - client->seen);
        client->seen = now;
    }
    return clients_.empty() ? 0 : least;
}

void RtspLoadClients::stop()
{
    stop_.store(true);
    if (reader_.joinable())
        reader_.join();
    for (const auto& client : clients_)
        ::close(client->fd);
    clients_.clear();
}

} // namespace bench
