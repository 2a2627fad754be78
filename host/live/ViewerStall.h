#pragma once
// Whether a live viewer's connection has taken nothing for a while: the
// peer acknowledged no byte while bytes waited for it in our socket. A
// viewer that reads nothing fills its small receive window at once and then
// acknowledges nothing; without this its connection lived until our send
// buffer, grown to megabytes, was full, and held its stream's place for
// 10 to 30 s.

#include <chrono>
#include <cstdint>

namespace qvhost {

class ViewerStall {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLimit { 2 };

    ViewerStall(Clock::time_point start, Clock::duration limit);

    // One look at the connection at now: the bytes the peer acknowledged in
    // all, and those still waiting in our socket. True once nothing was
    // acknowledged for the limit while bytes waited.
    bool stalled(uint64_t acked, uint64_t waiting, Clock::time_point now);

    // The socket's figures, as stalled() takes them; false when the socket
    // tells none (not TCP).
    static bool look(int fd, uint64_t& acked, uint64_t& waiting);

private:
    const Clock::duration limit_;
    Clock::time_point progress_; // the last look that found the peer taking
    uint64_t acked_ = 0;
};

} // namespace qvhost
