// Which WS-Discovery probes are answered: by their source, and how many a
// second, on an injected clock.

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "host/onvif/ProbeReplyLimit.h"

namespace {

using qvhost::ProbeReplyLimit;
using namespace std::chrono_literals;

sockaddr_in source(const char* address, uint16_t port = 3702)
{
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &from.sin_addr);
    return from;
}

uint32_t networkOrder(const char* address)
{
    in_addr a {};
    ::inet_pton(AF_INET, address, &a);
    return a.s_addr;
}

TEST(ProbeReplyLimit, AnswersGoOnlyToOneHostsAddress)
{
    const ProbeReplyLimit limit({ networkOrder("192.168.1.255"), networkOrder("10.0.255.255") });
    struct Case {
        const char* what;
        const char* address;
        uint16_t port;
        bool answered;
    };
    const Case cases[] = {
        { "a host of the network", "192.168.1.20", 3702, true },
        { "from another port", "192.168.1.20", 40000, true },
        { "this machine", "127.0.0.1", 50000, true },
        { "another network's host", "10.0.3.4", 3702, true },
        { "this machine, without a source (the answer stays here)", "0.0.0.0", 3702, true },
        { "no port to answer", "192.168.1.20", 0, false },
        { "no port, no source", "0.0.0.0", 0, false },
        { "the discovery group itself", "239.255.255.250", 3702, false },
        { "every host of the link", "224.0.0.1", 3702, false },
        { "a multicast group", "233.1.2.3", 3702, false },
        { "another multicast group", "239.0.0.1", 3702, false },
        { "the link's broadcast", "255.255.255.255", 3702, false },
        { "an interface's broadcast", "192.168.1.255", 3702, false },
        { "another interface's broadcast", "10.0.255.255", 3702, false },
        { "this network", "0.1.2.3", 3702, false },
        { "reserved", "240.0.0.1", 3702, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(limit.answerable(source(c.address, c.port)), c.answered) << c.what;
}

TEST(ProbeReplyLimit, ProbesAreAnsweredAFewASecondPerSourceAndInAll)
{
    ProbeReplyLimit limit({});
    const auto start = ProbeReplyLimit::Clock::time_point() + 1h;
    const sockaddr_in client = source("192.168.1.20");
    int answered = 0;
    for (int i = 0; i < 100; ++i)
        answered += limit.admit(client, start);
    EXPECT_EQ(answered, static_cast<int>(ProbeReplyLimit::kPerSource.burst));
    // Another host is answered meanwhile.
    EXPECT_TRUE(limit.admit(source("192.168.1.21"), start));
    // The first again, at its rate.
    EXPECT_FALSE(limit.admit(client, start + 500ms));
    EXPECT_TRUE(limit.admit(client, start + 1s));
    EXPECT_FALSE(limit.admit(client, start + 1s));

    // Forged sources, each new: the allowance in all bounds them.
    ProbeReplyLimit forged({});
    answered = 0;
    for (uint32_t i = 0; i < 10000; ++i) {
        sockaddr_in from = source("10.0.0.0");
        from.sin_addr.s_addr = htonl(ntohl(from.sin_addr.s_addr) + 1 + i);
        answered += forged.admit(from, start + std::chrono::milliseconds(i / 10));
    }
    // 1 s of probes: the burst and one second's rate.
    const double inAll = ProbeReplyLimit::kInAll.burst + ProbeReplyLimit::kInAll.perSecond;
    EXPECT_LE(answered, static_cast<int>(inAll) + 1);
    EXPECT_GE(answered, static_cast<int>(ProbeReplyLimit::kInAll.burst));
    // A rightful client gets its answer once the flood has passed.
    EXPECT_TRUE(forged.admit(client, start + 3s));
}

} // namespace
