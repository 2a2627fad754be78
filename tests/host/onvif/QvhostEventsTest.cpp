// qvhost run --onvif end to end: a subscription to a camera's event service
// hears its signal fade in the emulated air and come back.

#include <csignal>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/host/onvif/SoapCall.h"
#include "tests/support/Eventually.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

constexpr const char* kEvents = R"( xmlns="http://www.onvif.org/ver10/events/wsdl")";

std::string envelope(const std::string& body)
{
    return R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>)" + body
        + "</s:Body></s:Envelope>";
}

TEST(QvhostEvents, ASubscriptionHearsTheSignalFadeAndComeBack)
{
    TempFolder folder;
    const int rtsp = freeLoopbackPort();
    const int onvif = freeLoopbackPort();
    ASSERT_GT(rtsp, 0);
    ASSERT_GT(onvif, 0);
    HostProcess host(kQvhost,
        { "run", "--plugin", kSimPlugin, "--out", folder / "out", "--rtsp", std::to_string(rtsp), "--onvif",
            std::to_string(onvif) },
        { { "IT930X_SIM_SCENARIO", kHostData + "/signal-fade.scenario" } });
    ASSERT_TRUE(host.waitForOutput("qvhost: onvif: device services at", 30s)) << host.output();
    httplib::Client client("127.0.0.1", onvif);
    client.set_read_timeout(30);

    // The camera's service answers once the camera is published.
    std::string reference;
    ASSERT_TRUE(ite::test::eventually(
        [&] {
            const auto answer = client.Post("/onvif/466/event_service",
                envelope(std::string("<CreatePullPointSubscription") + kEvents
                    + "><InitialTerminationTime>PT2M</InitialTerminationTime></CreatePullPointSubscription>"),
                "application/soap+xml");
            const std::string marker = "/onvif/466/event_service/";
            if (!answer || answer->status != 200 || answer->body.find(marker) == std::string::npos)
                return false;
            const std::size_t at = answer->body.find(marker);
            reference = answer->body.substr(at, answer->body.find('<', at) - at);
            return true;
        },
        30s, 250ms))
        << host.output();

    // Long polls, as a recorder makes them, until the signal is seen
    // present, lost and present again.
    const std::vector<std::string> wanted { "false", "true", "false" };
    std::vector<std::string> states;
    std::vector<std::string> seen;
    const auto giveUp = std::chrono::steady_clock::now() + 150s;
    while (states != wanted && std::chrono::steady_clock::now() < giveUp) {
        const auto answer = client.Post(reference,
            envelope(std::string("<PullMessages") + kEvents
                + "><Timeout>PT5S</Timeout><MessageLimit>10</MessageLimit></PullMessages>"),
            "application/soap+xml");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        for (const std::string& line : notifications(answer->body)) {
            seen.push_back(line);
            const std::string state = line.substr(line.rfind(' ') + 1);
            // A camera published before its first signal figures starts
            // as lost: the run's states count from the first present.
            if (line.rfind("tns1:VideoSource/SignalLoss ", 0) == 0
                && (states.empty() ? state == "false" : states.back() != state) && states.size() < wanted.size())
                states.push_back(state);
        }
    }
    std::string told;
    for (const std::string& line : seen)
        told += line + "\n";
    EXPECT_EQ(states, wanted) << told << host.output();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().rfind("tns1:VideoSource/SignalLoss Initialized ", 0), 0u) << told;
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(30s), 0) << host.output();
}

} // namespace
