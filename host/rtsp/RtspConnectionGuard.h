#pragma once
// Keeps idle and slow connections from holding the RTSP server's
// descriptors: connections per client address and in all are bounded, and
// a connection without a session must send a whole request within a
// deadline of its opening or of its last answer. A connection with a
// session is left to the session's own timeout.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvhost {

class RtspConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    struct Limits {
        std::size_t total = 256;
        std::size_t perAddress = 32;
        std::chrono::milliseconds requestDeadline { 3000 };
    };

    // The bound in all that leaves most descriptors of the process to the
    // recorder, the state and the plug-in: a quarter of the soft limit at
    // most (and at least a few).
    static std::size_t totalFor(std::size_t configured, std::size_t descriptorLimit);

    explicit RtspConnectionGuard(Limits limits, Now now = Clock::now);

    const Limits& limits() const { return limits_; }

    // A new connection from address; false when a bound is reached (the
    // caller closes it, and it is not tracked).
    bool admit(const void* connection, const std::string& address);
    // The connection sent a whole request (it is being answered).
    void answered(const void* connection);
    void closed(const void* connection);

    // The connections past their deadline, among those for which hasSession
    // says no.
    std::vector<const void*> expired(const std::function<bool(const void*)>& hasSession) const;

    std::size_t count() const { return connections_.size(); }
    // Every connection tracked.
    std::vector<const void*> all() const;

private:
    struct Connection {
        std::string address;
        Clock::time_point deadline;
    };

    const Limits limits_;
    const Now now_;
    std::map<const void*, Connection> connections_;
    std::map<std::string, std::size_t> perAddress_;
};

} // namespace qvhost
