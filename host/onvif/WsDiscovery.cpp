#include "host/onvif/WsDiscovery.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvhost {

namespace {

constexpr int kPollMs = 200;

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Every IPv4 address of an interface that is up and can multicast.
std::vector<std::string> multicastAddresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)
            || !(i->ifa_flags & IFF_MULTICAST))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

// The broadcast address of every interface, which a probe may name as its
// source without being any host's.
std::vector<uint32_t> broadcastAddresses()
{
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
            out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    ::freeifaddrs(list);
    return out;
}

in_addr ipv4(const std::string& text)
{
    in_addr a {};
    ::inet_pton(AF_INET, text.c_str(), &a);
    return a;
}

} // namespace

WsDiscovery::WsDiscovery(std::string address, const OnvifDirectory& directory, DeviceUrl deviceUrl)
    : address_(address == "localhost" ? std::string("127.0.0.1") : std::move(address))
    , directory_(directory)
    , deviceUrl_(std::move(deviceUrl))
    , limit_(broadcastAddresses())
{
    sequence_.instance = static_cast<unsigned long>(std::time(nullptr));
}

WsDiscovery::~WsDiscovery()
{
    stop();
}

bool WsDiscovery::start(std::string& error)
{
    in_addr listen {};
    if (::inet_pton(AF_INET, address_.c_str(), &listen) != 1) {
        error = "discovery serves IPv4 addresses only, not " + address_;
        return false;
    }
    interfaces_ = listen.s_addr == htonl(INADDR_ANY) ? multicastAddresses() : std::vector<std::string> { address_ };
    groupSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sendSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (groupSocket_ < 0 || sendSocket_ < 0) {
        error = errnoText("socket");
        stop();
        return false;
    }
    // Every WS-Discovery service of the machine listens on this one port:
    // the group's datagrams reach each of them. Only SO_REUSEADDR, which
    // for multicast shares the port without letting another socket take
    // over unicast traffic as SO_REUSEPORT would.
    const int on = 1;
    const int off = 0;
    sockaddr_in group {};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    group.sin_addr = ipv4(kGroup);
    bool ok = ::setsockopt(groupSocket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
        && ::bind(groupSocket_, reinterpret_cast<sockaddr*>(&group), sizeof group) == 0;
    // Only the memberships of this socket, not every group of the machine.
    ok = ok && ::setsockopt(groupSocket_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) == 0
        && ::setsockopt(groupSocket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
    if (!ok) {
        error = errnoText("cannot listen on UDP port 3702");
        stop();
        return false;
    }
    int joined = 0;
    for (const std::string& at : interfaces_) {
        ip_mreq membership {};
        membership.imr_multiaddr = ipv4(kGroup);
        membership.imr_interface = ipv4(at);
        if (::setsockopt(groupSocket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0)
            ++joined;
        else
            error = errnoText(("cannot join 239.255.255.250 on " + at).c_str());
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr = listen;
    const unsigned char ttl = 1;
    const unsigned char loop = 1;
    if (joined == 0 || ::bind(sendSocket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::setsockopt(sendSocket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0
        || ::setsockopt(sendSocket_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        if (joined != 0)
            error = errnoText(("cannot send from " + address_).c_str());
        else if (error.empty())
            error = "no interface of " + address_ + " can multicast";
        stop();
        return false;
    }
    error.clear();
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void WsDiscovery::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (sendSocket_ >= 0)
        for (const auto& entry : announced_)
            multicast([&](const std::string&) { return DiscoveryMessages::bye(entry.second, next()); });
    announced_.clear();
    for (int* fd : { &groupSocket_, &sendSocket_ })
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

DiscoveryMessages::Sequence WsDiscovery::next()
{
    ++sequence_.number;
    return sequence_;
}

void WsDiscovery::multicast(const std::function<std::string(const std::string& localAddress)>& message)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr = ipv4(kGroup);
    for (const std::string& at : interfaces_) {
        const in_addr from = ipv4(at);
        ::setsockopt(sendSocket_, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from);
        const std::string text = message(at);
        ::sendto(sendSocket_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

void WsDiscovery::announceChanges()
{
    const std::vector<OnvifCamera> cameras = directory_.cameras();
    std::map<std::string, OnvifCamera> now;
    for (const OnvifCamera& camera : cameras)
        now.emplace(camera.id, camera);
    for (const auto& gone : announced_)
        if (!now.count(gone.first))
            multicast([&](const std::string&) { return DiscoveryMessages::bye(gone.second, next()); });
    for (const auto& appeared : now)
        if (!announced_.count(appeared.first))
            multicast([&](const std::string& at) {
                return DiscoveryMessages::hello(appeared.second, deviceUrl_(appeared.first, at), next());
            });
    announced_ = std::move(now);
}

void WsDiscovery::answer(const std::string& datagram, const sockaddr_in& from, const std::string& localAddress)
{
    if (!limit_.admit(from, ProbeReplyLimit::Clock::now()))
        return;
    const std::optional<DiscoveryMessages::Probe> probe = DiscoveryMessages::parseProbe(datagram);
    if (!probe)
        return;
    for (const OnvifCamera& camera : directory_.cameras()) {
        if (!DiscoveryMessages::matches(*probe, camera))
            continue;
        const std::string match
            = DiscoveryMessages::probeMatch(camera, deviceUrl_(camera.id, localAddress), probe->messageId, next());
        ::sendto(sendSocket_, match.data(), match.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

void WsDiscovery::run()
{
    std::vector<char> buffer(64 * 1024);
    while (!stop_) {
        announceChanges();
        pollfd p { groupSocket_, POLLIN, 0 };
        if (::poll(&p, 1, kPollMs) <= 0 || !(p.revents & POLLIN))
            continue;
        sockaddr_in from {};
        char control[256] = {};
        iovec io { buffer.data(), buffer.size() };
        msghdr message {};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(groupSocket_, &message, 0);
        if (n <= 0)
            continue;
        // The address of the interface the probe came in on, for XAddrs.
        std::string local = interfaces_.size() == 1 ? interfaces_.front() : address_;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info {};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &info.ipi_spec_dst, text, sizeof text);
                if (interfaces_.size() > 1)
                    local = text;
            }
        answer(std::string(buffer.data(), static_cast<std::size_t>(n)), from, local);
    }
}

} // namespace qvhost
