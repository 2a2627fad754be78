#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "host/onvif/EventBroker.h"
#include "host/onvif/EventTime.h"
#include "host/onvif/OnvifServer.h"
#include "tests/host/onvif/SoapCall.h"
#include "tests/support/Eventually.h"

namespace {

using qvhost::EventBroker;
using qvhost::EventSubscriptions;
using qvhost::OnvifCamera;
using qvhost::OnvifDirectory;
using qvhost::OnvifServer;

constexpr const char* kEvents = R"( xmlns="http://www.onvif.org/ver10/events/wsdl")";
constexpr const char* kBase = R"( xmlns="http://docs.oasis-open.org/wsn/b-2")";

OnvifCamera camera(const std::string& id, const std::string& present)
{
    OnvifCamera c;
    c.id = id;
    c.endpoint = "bd66059c-3b7a-423c-9694-86451f42ca" + id.substr(0, 2);
    c.signalPresent = present;
    return c;
}

// Two cameras served with credentials, their events from a broker the
// test feeds as the gateway does.
class EventServer {
public:
    explicit EventServer(EventSubscriptions::Limits limits = {})
        : broker_(limits)
        , server_("127.0.0.1", 0, qvhost::AuthFile::Credentials { "admin", "secret" }, directory_, nullptr,
              qvhost::UsernameTokenCheck::Replays::refused, &broker_)
    {
        publish("true");
        std::string error;
        started_ = server_.start(error);
    }

    bool started() const { return started_; }
    EventBroker& broker() { return broker_; }
    OnvifServer& server() { return server_; }

    void publish(const std::string& present466)
    {
        const std::vector<OnvifCamera> cameras { camera("466", present466), camera("467", "true") };
        broker_.cameras(cameras);
        directory_.publish(cameras);
    }

    // The answer to body at path, with a token unless told otherwise.
    httplib::Result call(const std::string& path, const std::string& body, bool token = true)
    {
        httplib::Client client("127.0.0.1", server_.port());
        client.set_read_timeout(30);
        std::string nonce = "nonce-" + std::to_string(++nonces_);
        nonce.resize(12, '.');
        return client.Post(path,
            token ? qvhost::test::soapWithToken(body, nonce, "secret")
                  : R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>)" + body
                    + "</s:Body></s:Envelope>",
            "application/soap+xml");
    }

    // The path of a new subscription's reference at camera's event service.
    std::string subscribe(const std::string& camera, const std::string& arguments = "")
    {
        const auto answer = call("/onvif/" + camera + "/event_service",
            std::string("<CreatePullPointSubscription") + kEvents + ">" + arguments + "</CreatePullPointSubscription>");
        const std::string address = answer && answer->status == 200
            ? qvhost::test::between(answer->body, "<wsa:Address>", "</wsa:Address>")
            : std::string();
        const std::string prefix = "/onvif/" + camera + "/event_service/";
        const std::size_t at = address.find(prefix);
        if (address.rfind("http://127.0.0.1:", 0) != 0 || at == std::string::npos
            || address.size() != at + prefix.size() + 32
            || address.find_first_not_of("0123456789abcdef", at + prefix.size()) != std::string::npos)
            return {};
        return address.substr(at);
    }

    httplib::Result pull(const std::string& reference, const std::string& timeout = "PT0S", int limit = 10)
    {
        return call(reference,
            std::string("<PullMessages") + kEvents + "><Timeout>" + timeout + "</Timeout><MessageLimit>"
                + std::to_string(limit) + "</MessageLimit></PullMessages>");
    }

private:
    OnvifDirectory directory_;
    EventBroker broker_;
    OnvifServer server_;
    bool started_ = false;
    std::atomic<int> nonces_ { 0 };
};

std::vector<std::string> messages(const httplib::Result& answer)
{
    return answer ? qvhost::test::notifications(answer->body) : std::vector<std::string> {};
}

using Lines = std::vector<std::string>;

TEST(EventService, IsListedAndDescribesItsTopics)
{
    EventServer s;
    ASSERT_TRUE(s.started());
    const auto services = s.call("/onvif/466/device_service",
        R"(<GetServices xmlns="http://www.onvif.org/ver10/device/wsdl"><IncludeCapability>false</IncludeCapability></GetServices>)");
    ASSERT_TRUE(services);
    EXPECT_NE(services->body.find("<tds:Namespace>http://www.onvif.org/ver10/events/wsdl</tds:Namespace>"
                                  "<tds:XAddr>http://127.0.0.1:"
                  + std::to_string(s.server().port()) + "/onvif/466/event_service</tds:XAddr>"),
        std::string::npos)
        << services->body;
    const auto capabilities = s.call("/onvif/466/device_service",
        R"(<GetCapabilities xmlns="http://www.onvif.org/ver10/device/wsdl"><Category>All</Category></GetCapabilities>)");
    ASSERT_TRUE(capabilities);
    const std::string events
        = qvhost::test::between(capabilities->body, "</tt:Device><tt:Events>", "</tt:Events><tt:Media>");
    EXPECT_NE(events.find("<tt:XAddr>http://127.0.0.1:" + std::to_string(s.server().port())
                  + "/onvif/466/event_service</tt:XAddr>"),
        std::string::npos)
        << capabilities->body;
    EXPECT_NE(events.find("<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"), std::string::npos)
        << capabilities->body;
    const auto own = s.call("/onvif/466/event_service", std::string("<GetServiceCapabilities") + kEvents + "/>");
    ASSERT_TRUE(own);
    EXPECT_NE(own->body.find("WSPullPointSupport=\"true\""), std::string::npos) << own->body;
    EXPECT_NE(own->body.find("MaxPullPoints=\"4\""), std::string::npos) << own->body;
    const auto properties = s.call("/onvif/466/event_service", std::string("<GetEventProperties") + kEvents + "/>");
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->status, 200);
    for (const char* topic : { "<tns1:VideoSource><SignalLoss wstop:topic=\"true\"><tt:MessageDescription "
                               "IsProperty=\"true\">",
             "<ProfileChanged wstop:topic=\"true\">", "<ConfigurationChanged wstop:topic=\"true\">",
             "<SignalLost wstop:topic=\"true\">", "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet" })
        EXPECT_NE(properties->body.find(topic), std::string::npos) << topic;
}

TEST(EventService, TwoSubscriptionsPullTheSignalStateAndItsChangesUntilTheyEnd)
{
    EventServer s;
    ASSERT_TRUE(s.started());
    const std::string first = s.subscribe("466", "<InitialTerminationTime>PT10S</InitialTerminationTime>");
    const std::string second = s.subscribe("466");
    const std::string changes = s.subscribe("466", "<SubscriptionPolicy><ChangedOnly/></SubscriptionPolicy>");
    ASSERT_FALSE(changes.empty());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    const auto initial = s.pull(first);
    ASSERT_TRUE(initial);
    EXPECT_EQ(messages(initial), Lines { "tns1:VideoSource/SignalLoss Initialized false" }) << initial->body;
    // The termination time asked for is the one answered, ten seconds on.
    const auto current
        = qvhost::EventTime::dateTime(qvhost::test::between(initial->body, "<tev:CurrentTime>", "</tev:CurrentTime>"));
    const auto termination = qvhost::EventTime::dateTime(
        qvhost::test::between(initial->body, "<tev:TerminationTime>", "</tev:TerminationTime>"));
    ASSERT_TRUE(current && termination);
    EXPECT_EQ(*termination - *current, std::chrono::seconds(10));

    s.publish("false");
    EXPECT_EQ(messages(s.pull(first)), Lines { "tns1:VideoSource/SignalLoss Changed true" });
    s.publish("true");
    EXPECT_EQ(messages(s.pull(first)), Lines { "tns1:VideoSource/SignalLoss Changed false" });
    EXPECT_EQ(messages(s.pull(second)),
        (Lines { "tns1:VideoSource/SignalLoss Initialized false", "tns1:VideoSource/SignalLoss Changed true",
            "tns1:VideoSource/SignalLoss Changed false" }));

    EXPECT_EQ(messages(s.pull(changes)),
        (Lines { "tns1:VideoSource/SignalLoss Changed true", "tns1:VideoSource/SignalLoss Changed false" }))
        << "no Initialized";

    const auto sync = s.call(first, std::string("<SetSynchronizationPoint") + kEvents + "/>");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->status, 200) << sync->body;
    EXPECT_EQ(messages(s.pull(first)), Lines { "tns1:VideoSource/SignalLoss Initialized false" });

    const auto renewed
        = s.call(first, std::string("<Renew") + kBase + "><TerminationTime>PT2M</TerminationTime></Renew>");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->status, 200) << renewed->body;
    EXPECT_NE(renewed->body.find("<wsnt:RenewResponse"), std::string::npos);

    const auto ended = s.call(first, std::string("<Unsubscribe") + kBase + "/>");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 200) << ended->body;
    const auto after = s.pull(first);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 400);
    EXPECT_NE(after->body.find("no such subscription"), std::string::npos);
    EXPECT_EQ(s.pull(second)->status, 200) << "the other lives on";
}

TEST(EventService, APullAfterAFullQueueTellsHowManyMessagesWereDropped)
{
    EventServer s({ .queue = 2 });
    ASSERT_TRUE(s.started());
    const std::string reference = s.subscribe("466");
    ASSERT_FALSE(reference.empty());
    for (const char* present : { "false", "true", "false" })
        s.publish(present);
    const auto answer = s.pull(reference);
    ASSERT_TRUE(answer);
    EXPECT_EQ(messages(answer),
        (Lines { "qvh:Subscription/MessagesDropped  ", "tns1:VideoSource/SignalLoss Changed false",
            "tns1:VideoSource/SignalLoss Changed true" }));
    EXPECT_NE(answer->body.find("<tt:SimpleItem Name=\"Count\" Value=\"2\"/>"), std::string::npos) << answer->body;
    EXPECT_EQ(messages(s.pull(reference)), Lines {}) << "told once";
}

TEST(EventService, ALongPollLeavesTheOtherRequestsServedAndEndsWithTheChange)
{
    EventServer s;
    ASSERT_TRUE(s.started());
    const std::string reference = s.subscribe("466");
    ASSERT_FALSE(reference.empty());
    s.pull(reference); // the initial state
    std::vector<std::string> waited;
    std::thread poll([&] { waited = messages(s.pull(reference, "PT1M")); });
    ASSERT_TRUE(ite::test::eventually([&] { return s.broker().subscriptions().waiting() == 1; }));
    for (int i = 0; i < 3; ++i) {
        const auto other = s.call(
            "/onvif/467/device_service", R"(<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/>)");
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 200);
    }
    s.publish("false");
    poll.join();
    EXPECT_EQ(waited, Lines { "tns1:VideoSource/SignalLoss Changed true" });

    // A poll still waiting when the server stops ends with it.
    std::thread last([&] { waited = messages(s.pull(reference, "PT1M")); });
    ASSERT_TRUE(ite::test::eventually([&] { return s.broker().subscriptions().waiting() == 1; }));
    s.server().stop();
    last.join();
}

TEST(EventService, BadRequestsGetTheirFaultsAndChangeNothing)
{
    EventServer s({ .perCamera = 2 });
    ASSERT_TRUE(s.started());
    const std::string reference = s.subscribe("466");
    ASSERT_FALSE(reference.empty());
    const std::string other = reference;
    std::string elsewhere = reference;
    elsewhere.replace(elsewhere.find("/466/"), 5, "/467/");
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        bool token;
        int status;
        const char* text;
    };
    const Case cases[] = {
        { "no credentials", reference,
            std::string("<PullMessages") + kEvents
                + "><Timeout>PT0S</Timeout><MessageLimit>1</MessageLimit></PullMessages>",
            false, 401, "ter:NotAuthorized" },
        { "a pull at the service itself", "/onvif/466/event_service",
            std::string("<PullMessages") + kEvents
                + "><Timeout>PT0S</Timeout><MessageLimit>1</MessageLimit></PullMessages>",
            true, 400, "no such subscription" },
        { "another camera's reference", elsewhere,
            std::string("<PullMessages") + kEvents
                + "><Timeout>PT0S</Timeout><MessageLimit>1</MessageLimit></PullMessages>",
            true, 400, "no such subscription" },
        { "an unknown reference", "/onvif/466/event_service/0123456789abcdef0123456789abcdef",
            std::string("<Renew") + kBase + "/>", true, 400, "no such subscription" },
        { "a timeout that is no duration", reference,
            std::string("<PullMessages") + kEvents
                + "><Timeout>60</Timeout><MessageLimit>1</MessageLimit></PullMessages>",
            true, 400, "ter:InvalidArgVal" },
        { "no message limit", reference,
            std::string("<PullMessages") + kEvents + "><Timeout>PT1S</Timeout></PullMessages>", true, 400,
            "ter:InvalidArgVal" },
        { "a message limit of 0", reference,
            std::string("<PullMessages") + kEvents
                + "><Timeout>PT1S</Timeout><MessageLimit>0</MessageLimit></PullMessages>",
            true, 400, "ter:InvalidArgVal" },
        { "a termination time that has passed", "/onvif/466/event_service",
            std::string("<CreatePullPointSubscription") + kEvents
                + "><InitialTerminationTime>2020-01-01T00:00:00Z</InitialTerminationTime></"
                  "CreatePullPointSubscription>",
            true, 400, "ter:InvalidArgVal" },
        { "a renewal to no time", reference,
            std::string("<Renew") + kBase + "><TerminationTime>later</TerminationTime></Renew>", true, 400,
            "ter:InvalidArgVal" },
        { "a push subscription", "/onvif/466/event_service",
            std::string("<Subscribe") + kBase + "><ConsumerReference/></Subscribe>", true, 500,
            "ter:ActionNotSupported" },
        { "a media operation", "/onvif/466/event_service",
            R"(<GetProfiles xmlns="http://www.onvif.org/ver10/media/wsdl"/>)", true, 500, "ter:ActionNotSupported" },
    };
    for (const Case& c : cases) {
        const auto answer = s.call(c.path, c.body, c.token);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
        EXPECT_NE(answer->body.find(c.text), std::string::npos) << c.what << ": " << answer->body;
    }
    EXPECT_EQ(s.broker().subscriptions().count("466"), 1u);
    EXPECT_EQ(s.pull(other)->status, 200) << "the subscription lives on";
    // A camera keeps only so many.
    EXPECT_FALSE(s.subscribe("466").empty());
    const auto third = s.call("/onvif/466/event_service", std::string("<CreatePullPointSubscription") + kEvents + "/>");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 500);
    EXPECT_NE(third->body.find("as many as it keeps"), std::string::npos) << third->body;
    EXPECT_FALSE(s.subscribe("467").empty()) << "another camera has its own";
}

} // namespace
