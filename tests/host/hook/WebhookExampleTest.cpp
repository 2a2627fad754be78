// The shipped example command posts each event to a webhook with curl.

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "host/hook/EventHook.h"
#include "platform/Mutex.h"
#include "platform/MutexLocker.h"
#include "tests/host/TempFolder.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

const std::string kExample = std::string(QVHOST_SOURCE_DIR) + "/package/on-event-webhook";

struct Received {
    std::string body;
    std::string type;
    std::string authorization;
};

// A webhook on loopback that answers with status and keeps what it got.
class Webhook {
public:
    explicit Webhook(int status)
    {
        server_.Post("/hook", [this, status](const httplib::Request& request, httplib::Response& response) {
            ite::MutexLocker lock(mutex_);
            received_.push_back(
                { request.body, request.get_header_value("Content-Type"), request.get_header_value("Authorization") });
            response.status = status;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: a post before the loop starts waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Webhook()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hook"; }
    std::vector<Received> received()
    {
        ite::MutexLocker lock(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    ite::Mutex mutex_;
    std::vector<Received> received_ GUARDED_BY(mutex_);
};

const nlohmann::json kEvent = { { "kind", "signal_lost" }, { "phase", "begin" }, { "camera", "466" },
    { "start", "2027-01-03T09:00:00Z" }, { "cause", "no signal on channel 2" } };

TEST(WebhookExample, PostsTheEventAsJsonWithAnOptionalBearerToken)
{
    Webhook webhook(200);
    test::TempFolder folder;
    std::ofstream(folder / "token") << "s3cret-token\n";
    {
        std::vector<std::string> lines;
        EventHook hook(
            EventCommand(kExample, { webhook.url() }), {}, [&](const std::string& line) { lines.push_back(line); });
        hook.post(kEvent);
        ASSERT_TRUE(hook.waitIdle(20s));
        EventHook withToken(EventCommand(kExample, { webhook.url(), folder / "token" }), {},
            [&](const std::string& line) { lines.push_back(line); });
        withToken.post(kEvent);
        ASSERT_TRUE(withToken.waitIdle(20s));
        EXPECT_EQ(hook.counts().succeeded, 1u);
        EXPECT_EQ(withToken.counts().succeeded, 1u);
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
    const std::vector<Received> received = webhook.received();
    ASSERT_EQ(received.size(), 2u);
    for (const Received& post : received) {
        EXPECT_EQ(nlohmann::json::parse(post.body), kEvent);
        EXPECT_EQ(post.type, "application/json");
    }
    EXPECT_EQ(received[0].authorization, "");
    EXPECT_EQ(received[1].authorization, "Bearer s3cret-token");
}

TEST(WebhookExample, AWebhookThatRefusesIsAFailedRun)
{
    Webhook webhook(500);
    std::vector<std::string> lines;
    EventHook hook(
        EventCommand(kExample, { webhook.url() }), {}, [&](const std::string& line) { lines.push_back(line); });
    hook.post(kEvent);
    ASSERT_TRUE(hook.waitIdle(20s));
    EXPECT_EQ(hook.counts().failed, 1u);
    ASSERT_EQ(lines.size(), 1u);
    // curl's status for an HTTP error with --fail.
    EXPECT_NE(lines[0].find("signal_lost begin of camera 466: exit status 22"), std::string::npos) << lines[0];
}

} // namespace
} // namespace qvhost
