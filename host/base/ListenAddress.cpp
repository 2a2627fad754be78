#include "host/base/ListenAddress.h"

#include <arpa/inet.h>

namespace qvhost {

bool ListenAddress::isLoopback(const std::string& address)
{
    if (address == "localhost")
        return true;
    in_addr v4 {};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string ListenAddress::warning(const std::string& address, bool credentials, bool tls)
{
    if (isLoopback(address))
        return {};
    if (!credentials)
        return "listening on " + address
            + " without --auth: anyone who reaches it may watch the streams and change the cameras' settings";
    if (!tls)
        return "listening on " + address + " without TLS (--tls-cert, --tls-key): the credentials travel in the clear";
    return {};
}

} // namespace qvhost
