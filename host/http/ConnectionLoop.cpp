#include "host/http/ConnectionLoop.h"

#include <sys/socket.h>
#include <unistd.h>

#include "host/base/DescriptorBudget.h"

namespace qvhost {

void ConnectionLoop::serve(ConnectionGuard& guard, ConnectionStream& stream, const std::atomic<socket_t>& listening,
    KeepAlive keepAlive, const std::function<bool()>& start,
    const std::function<bool(bool closeConnection, bool& connectionClosed)>& one)
{
    const int fd = stream.socket();
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    if (const ConnectionGuard::Id id = DescriptorBudget::allows(fd) ? guard.admit(fd, address) : 0) {
        ConnectionGuard::setCurrent(id);
        ConnectionStream::setCurrent(&stream);
        if (!start || start()) {
            for (std::size_t left = keepAlive.maxRequests;
                 left > 0 && stream.awaitRequest(keepAlive.timeout, listening); --left) {
                guard.reading(id);
                stream.beginRequest();
                bool closed = false;
                if (!one(left == 1, closed) || closed || stream.closing())
                    break;
                // Idle until the next request: room for another client.
                guard.reading(id);
            }
        }
        ConnectionStream::setCurrent(nullptr);
        ConnectionGuard::setCurrent(0);
        guard.release(id);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace qvhost
