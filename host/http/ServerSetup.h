#pragma once
// What the console's HTTP and HTTPS servers share before routing: the task
// queue of a thread per connection, exclusive binding, timeouts and
// keep-alive bounds.

#include <chrono>
#include <ctime>

#include <httplib.h>

namespace qvhost {

class ServerSetup {
public:
    // The most connection threads at once; the guard's bounds keep below.
    static constexpr std::size_t kMaxThreads = 256;

    static void apply(httplib::Server& server);
    // The library's seconds and microseconds as one duration.
    static std::chrono::microseconds timeout(time_t seconds, time_t microseconds);
    // Room for a burst of connections waiting to be accepted.
    static bool widenBacklog(socket_t listening);
};

} // namespace qvhost
