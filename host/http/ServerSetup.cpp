#include "host/http/ServerSetup.h"

#include <sys/socket.h>

#include "host/base/ExclusiveBind.h"
#include "host/http/ConnectionThreads.h"

namespace qvhost {

void ServerSetup::apply(httplib::Server& server)
{
    server.new_task_queue = [] { return new ConnectionThreads(kMaxThreads); };
    server.set_socket_options([](socket_t fd) { ExclusiveBind::configure(fd, SOCK_STREAM); });
    // A stop waits for every connection's thread: an idle or a slow client
    // holds the end of the run back by these at most.
    server.set_keep_alive_timeout(1);
    server.set_keep_alive_max_count(100);
    server.set_read_timeout(2);
    server.set_write_timeout(2);
    server.set_payload_max_length(64 * 1024);
}

std::chrono::microseconds ServerSetup::timeout(time_t seconds, time_t microseconds)
{
    return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

bool ServerSetup::widenBacklog(socket_t listening)
{
    return ::listen(listening, 128) == 0;
}

} // namespace qvhost
