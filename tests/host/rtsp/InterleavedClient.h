#pragma once
// An RTSP client over one TCP connection that reads what the server
// interleaves after a PLAY: the answers to its requests and the RTP packets
// of channel 0 with their replay header extension (its NTP time and flags).

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/host/rtsp/RtspRequester.h"

namespace qvhost::test {

class InterleavedClient {
public:
    struct Packet {
        uint8_t channel = 0;
        bool marker = false;
        uint32_t rtpTime = 0;
        uint16_t sequence = 0;
        std::optional<int64_t> wallUs; // from the 0xABAC extension
        uint8_t flags = 0; // its C, E, D, T bits
        uint8_t cseq = 0;
    };

    InterleavedClient(const std::string& address, int port)
        : fd_(RtspRequester::connectTo(address, port))
    {
    }
    ~InterleavedClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InterleavedClient(const InterleavedClient&) = delete;
    InterleavedClient& operator=(const InterleavedClient&) = delete;

    int sequence() const { return sequence_; }

    // The answer's head and body; packets before it are kept for next().
    std::string request(const std::string& method, const std::string& url, const std::string& headers)
    {
        const std::string text
            = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++sequence_) + "\r\n" + headers + "\r\n";
        if (fd_ < 0 || ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Interleaved packets ahead of the answer wait their turn.
            while (!buffer_.empty() && buffer_[0] == '$') {
                if (buffer_.size() < 4)
                    break;
                const std::size_t length = std::size_t(uint8_t(buffer_[2])) << 8 | uint8_t(buffer_[3]);
                if (buffer_.size() < 4 + length)
                    break;
                pending_ += buffer_.substr(0, 4 + length);
                buffer_.erase(0, 4 + length);
            }
            if (!buffer_.empty() && buffer_[0] != '$') {
                const std::size_t head = buffer_.find("\r\n\r\n");
                if (head != std::string::npos) {
                    const std::size_t length = buffer_.find("Content-Length: ");
                    const std::size_t body
                        = length == std::string::npos || length > head ? 0 : std::stoul(buffer_.substr(length + 16));
                    if (buffer_.size() >= head + 4 + body) {
                        std::string answer = buffer_.substr(0, head + 4 + body);
                        buffer_.erase(0, head + 4 + body);
                        buffer_ = pending_ + buffer_;
                        pending_.clear();
                        return answer;
                    }
                }
            }
            if (!fill(deadline))
                return {};
        }
    }

    // The next RTP packet of channel 0 within the wait; nothing when none came.
    std::optional<Packet> next(std::chrono::milliseconds wait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (buffer_.size() >= 4 && buffer_[0] == '$') {
                const std::size_t length = std::size_t(uint8_t(buffer_[2])) << 8 | uint8_t(buffer_[3]);
                if (buffer_.size() >= 4 + length) {
                    const std::string frame = buffer_.substr(4, length);
                    const uint8_t channel = uint8_t(buffer_[1]);
                    buffer_.erase(0, 4 + length);
                    if (channel != 0)
                        continue;
                    return parse(frame);
                }
            } else if (!buffer_.empty() && buffer_[0] != '$') {
                // An answer nobody asked for (none is expected): dropped.
                const std::size_t head = buffer_.find("\r\n\r\n");
                if (head != std::string::npos) {
                    buffer_.erase(0, head + 4);
                    continue;
                }
            }
            if (!fill(deadline))
                return std::nullopt;
        }
    }

    static std::string session(const std::string& answer) { return RtspRequester::session(answer); }

private:
    static Packet parse(const std::string& frame)
    {
        Packet p;
        const auto* b = reinterpret_cast<const uint8_t*>(frame.data());
        if (frame.size() < 12)
            return p;
        p.marker = b[1] & 0x80;
        p.sequence = uint16_t(b[2] << 8 | b[3]);
        p.rtpTime = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
        const std::size_t at = 12 + 4 * std::size_t(b[0] & 0x0f);
        if (!(b[0] & 0x10) || frame.size() < at + 4 + 12)
            return p;
        const unsigned id = unsigned(b[at]) << 8 | b[at + 1];
        const unsigned words = unsigned(b[at + 2]) << 8 | b[at + 3];
        if (id != 0xABAC || words < 3)
            return p;
        uint64_t ntp = 0;
        for (int i = 0; i < 8; ++i)
            ntp = ntp << 8 | b[at + 4 + i];
        const int64_t seconds = int64_t(ntp >> 32) - 2208988800ll;
        p.wallUs = seconds * 1000000 + int64_t(((ntp & 0xffffffffu) * 1000000) >> 32);
        p.flags = b[at + 12];
        p.cseq = b[at + 13];
        return p;
    }

    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = { fd_, POLLIN, 0 };
        if (fd_ < 0 || left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, std::size_t(n));
        return true;
    }

    int fd_;
    int sequence_ = 0;
    std::string buffer_;
    std::string pending_;
};

} // namespace qvhost::test
