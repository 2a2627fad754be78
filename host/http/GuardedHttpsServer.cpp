#include "host/http/GuardedHttpsServer.h"

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/http/ConnectionLoop.h"
#include "host/http/ConnectionStream.h"
#include "host/http/PlainHttpAnswer.h"
#include "host/http/ServerSetup.h"
#include "platform/MutexLocker.h"

namespace qvhost {

GuardedHttpsServer::GuardedHttpsServer(ConnectionGuard& guard, const std::string& certificate, const std::string& key)
    : httplib::SSLServer(certificate.c_str(), key.c_str())
    , guard_(guard)
{
    ServerSetup::apply(*this);
}

bool GuardedHttpsServer::bindExclusive(const std::string& address, int port)
{
    return bind_to_port(address, port) && ServerSetup::widenBacklog(svr_sock_);
}

bool GuardedHttpsServer::process_and_close_socket(socket_t sock)
{
    SSL* ssl = nullptr;
    {
        ite::MutexLocker lock(contextMutex_);
        ssl = SSL_new(ssl_context());
    }
    if (!ssl) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return false;
    }
    ConnectionStream stream(sock, ssl, ServerSetup::timeout(read_timeout_sec_, read_timeout_usec_),
        ServerSetup::timeout(write_timeout_sec_, write_timeout_usec_));
    ConnectionLoop::serve(
        guard_, stream, svr_sock_, { keep_alive_max_count_, std::chrono::seconds(keep_alive_timeout_sec_) },
        [&] {
            if (PlainHttpAnswer::answered(sock))
                return false;
            BIO* bio = BIO_new_socket(sock, BIO_NOCLOSE);
            SSL_set_bio(ssl, bio, bio);
            return SSL_accept(ssl) == 1;
        },
        [&](bool closeConnection, bool& closed) { return process_request(stream, closeConnection, closed, nullptr); });
    // The socket is closed already: no close_notify can go out.
    ite::MutexLocker lock(contextMutex_);
    SSL_free(ssl);
    return true;
}

} // namespace qvhost
