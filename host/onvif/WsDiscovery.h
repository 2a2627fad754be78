#pragma once
// WS-Discovery for the cameras of the directory: one target service per
// camera on UDP port 3702 of the group 239.255.255.250, on the interfaces
// of the listening address only. Probes are answered with one ProbeMatches
// message per matching camera; a camera that appears is announced with
// Hello, one that goes (and every camera at the end) with Bye. Runs on a
// thread of its own. A probe is answered only to a host's address, and a
// few a second (ProbeReplyLimit).

#include <atomic>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

#include "host/onvif/DiscoveryMessages.h"
#include "host/onvif/OnvifDirectory.h"
#include "host/onvif/ProbeReplyLimit.h"

namespace qvhost {

class WsDiscovery {
public:
    static constexpr int kPort = 3702;
    static constexpr const char* kGroup = "239.255.255.250";

    // The device service address of a camera as seen from a local address.
    using DeviceUrl = std::function<std::string(const std::string& camera, const std::string& localAddress)>;

    WsDiscovery(std::string address, const OnvifDirectory& directory, DeviceUrl deviceUrl);
    // Sends the Byes and ends the thread if it still runs.
    ~WsDiscovery();
    WsDiscovery(const WsDiscovery&) = delete;
    WsDiscovery& operator=(const WsDiscovery&) = delete;

    // Joins the group on the interfaces and starts the thread; false with
    // error set when that fails (an IPv6 address, an interface without
    // multicast).
    bool start(std::string& error);
    void stop();

private:
    void run();
    void answer(const std::string& datagram, const sockaddr_in& from, const std::string& localAddress);
    // Hello for the cameras that appeared, Bye for those that went.
    void announceChanges();
    // Sends the message made for each interface's address to the group.
    void multicast(const std::function<std::string(const std::string& localAddress)>& message);
    DiscoveryMessages::Sequence next();

    const std::string address_;
    const OnvifDirectory& directory_;
    const DeviceUrl deviceUrl_;
    // The IPv4 addresses of the interfaces served.
    std::vector<std::string> interfaces_;
    int groupSocket_ = -1; // bound to the group's port, receives the probes
    int sendSocket_ = -1; // an ephemeral port of the address: answers and announcements
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    // The thread's own: the announced cameras by id, and the sequence.
    std::map<std::string, OnvifCamera> announced_;
    DiscoveryMessages::Sequence sequence_;
    // The thread's own: which probes are answered.
    ProbeReplyLimit limit_;
};

} // namespace qvhost
