#pragma once
// Keeps slow and idle clients from holding the console: each connection
// has its own thread, a request must be read within a deadline, and the
// connections per client address and in all are bounded. When a bound is
// reached, the oldest connection still reading its request makes room, so
// that a burst of slow connections from one address (loopback, say) cannot
// keep a well-behaved client from the same address out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class ConnectionGuard {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    struct Limits {
        std::size_t total = 128;
        std::size_t perAddress = 32;
        // From the first byte of a request to its whole body.
        std::chrono::milliseconds requestDeadline { 3000 };
    };

    using Id = std::uint64_t;

    explicit ConnectionGuard(Limits limits, Now now = std::chrono::steady_clock::now);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Registers an accepted socket, shutting down the oldest connection
    // still reading a request when a bound is reached; 0 when there is no
    // room even so (the caller closes the socket).
    Id admit(int fd, const std::string& address);
    // A request's first byte has come: its deadline runs.
    void reading(Id id);
    // The request is read: its answer is not cut short.
    void served(Id id);
    // Before the socket is closed.
    void release(Id id);

    // Room for this many more connections in all and per address (routes
    // that hold theirs for long, as live viewers do); before serving.
    void widen(std::size_t extra);

    // Shuts down the connections past their deadline; how many.
    std::size_t expire();
    // Shuts every connection down (the server stops).
    void closeAll();

    // Calls expire() every 100 ms until stopWatch() or destruction.
    void startWatch();
    void stopWatch();

    // The connection served on the calling thread, for the routes' served().
    static Id current();
    static void setCurrent(Id id);

private:
    struct Connection {
        int fd = -1;
        std::string address;
        std::chrono::steady_clock::time_point since;
        bool reading = true;
        std::chrono::steady_clock::time_point deadline;
    };
    // Shuts down the oldest reading connection (of this address unless
    // empty); false when there is none.
    bool evictOldest(const std::string& address) REQUIRES(mutex_);

    const Now now_;
    ite::Mutex mutex_; // guards limits_, connections_, nextId_, watching_
    Limits limits_ GUARDED_BY(mutex_);
    std::map<Id, Connection> connections_ GUARDED_BY(mutex_);
    Id nextId_ GUARDED_BY(mutex_) = 1;
    bool watching_ GUARDED_BY(mutex_) = false;
    ite::ConditionVariable wake_;
    std::thread watch_;
};

} // namespace qvhost
