#include "host/http/GuardedHttpServer.h"

#include "host/http/ConnectionLoop.h"
#include "host/http/ConnectionStream.h"
#include "host/http/ServerSetup.h"

namespace qvhost {

GuardedHttpServer::GuardedHttpServer(ConnectionGuard& guard)
    : guard_(guard)
{
    ServerSetup::apply(*this);
}

bool GuardedHttpServer::bindExclusive(const std::string& address, int port)
{
    return bind_to_port(address, port) && ServerSetup::widenBacklog(svr_sock_);
}

int GuardedHttpServer::bindExclusiveAnyPort(const std::string& address)
{
    const int port = bind_to_any_port(address);
    return port > 0 && ServerSetup::widenBacklog(svr_sock_) ? port : -1;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock)
{
    ConnectionStream stream(sock, nullptr, ServerSetup::timeout(read_timeout_sec_, read_timeout_usec_),
        ServerSetup::timeout(write_timeout_sec_, write_timeout_usec_));
    ConnectionLoop::serve(guard_, stream, svr_sock_,
        { keep_alive_max_count_, std::chrono::seconds(keep_alive_timeout_sec_) }, nullptr,
        [&](bool closeConnection, bool& closed) { return process_request(stream, closeConnection, closed, nullptr); });
    return true;
}

} // namespace qvhost
