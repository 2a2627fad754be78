#include "host/base/MachineAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace qvhost {

std::vector<std::string> MachineAddresses::hosts(bool ipv6Too)
{
    std::vector<std::string> found;
    std::vector<std::string> loopback;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return { "127.0.0.1" };
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        std::string host;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                continue;
            host = text;
        } else if (ipv6Too && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // A link-local address needs its interface named to be opened.
            if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)
                || !::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text))
                continue;
            host = "[" + std::string(text) + "]";
        } else {
            continue;
        }
        std::vector<std::string>& into = (entry->ifa_flags & IFF_LOOPBACK) ? loopback : found;
        if (std::find(into.begin(), into.end(), host) == into.end())
            into.push_back(host);
    }
    ::freeifaddrs(list);
    found.insert(found.end(), loopback.begin(), loopback.end());
    if (found.empty())
        found.push_back("127.0.0.1");
    return found;
}

std::vector<std::string> MachineAddresses::urlsFor(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return { url };
    const std::size_t start = scheme + 3;
    for (const auto& [wildcard, ipv6Too] : { std::pair { "0.0.0.0:", false }, std::pair { "[::]:", true } }) {
        if (url.compare(start, std::char_traits<char>::length(wildcard), wildcard) != 0)
            continue;
        std::vector<std::string> urls;
        for (const std::string& host : hosts(ipv6Too))
            urls.push_back(
                url.substr(0, start) + host + url.substr(start + std::char_traits<char>::length(wildcard) - 1));
        return urls;
    }
    return { url };
}

} // namespace qvhost
