#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "host/onvif/EventSubscriptions.h"
#include "tests/support/Eventually.h"

namespace {

using namespace std::chrono_literals;
using qvhost::EventMessage;
using qvhost::EventSubscriptions;
using qvhost::EventTopicFilter;
using Clock = EventSubscriptions::Clock;

// The subscriptions on a clock the test moves.
struct Fixture {
    explicit Fixture(EventSubscriptions::Limits limits = {})
        : subscriptions(limits, [this] { return now; })
    {
    }

    std::string create(const std::string& camera, std::optional<Clock::duration> life = std::nullopt)
    {
        const auto created = subscriptions.create(
            camera, life ? std::optional<Clock::time_point>(now + *life) : std::nullopt, EventTopicFilter(), {});
        return created ? created->id : std::string();
    }

    // What a pull that does not wait finds, as the messages' first data
    // values; nothing for no subscription.
    std::optional<std::vector<std::string>> pulled(const std::string& camera, const std::string& id, int limit = 100)
    {
        const auto result = subscriptions.pull(camera, id, 0ms, limit);
        if (!result)
            return std::nullopt;
        lastDropped = result->dropped;
        std::vector<std::string> values;
        for (const EventMessage& m : result->messages)
            values.push_back(m.data.empty() ? std::string() : m.data.front().value);
        return values;
    }

    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    EventSubscriptions subscriptions;
    std::uint64_t lastDropped = 0;
};

EventMessage message(const std::string& value, const std::string& topic = "tns1:Media/ProfileChanged")
{
    EventMessage m;
    m.topic = topic;
    m.data = { { "Value", value } };
    return m;
}

using Values = std::vector<std::string>;

TEST(EventSubscriptions, LiveUntilTheirTerminationTimeUnlessRenewedOrPulled)
{
    struct Case {
        const char* what;
        std::optional<Clock::duration> asked; // nothing: the default
        // Steps before the look: a renewal (with a new lifetime, or none:
        // the same again), a pull, or the clock moving on.
        std::vector<std::pair<char, Clock::duration>> steps;
        bool alive;
    };
    const Case cases[] = {
        { "just before its end", 10s, { { 't', 9s } }, true },
        { "at its end", 10s, { { 't', 10s } }, false },
        { "the default lifetime", std::nullopt, { { 't', 59s } }, true },
        { "past the default lifetime", std::nullopt, { { 't', 60s } }, false },
        { "a lifetime over the longest is cut", 10h, { { 't', 3601s } }, false },
        { "renewed for longer", 10s, { { 't', 5s }, { 'r', 30s }, { 't', 29s } }, true },
        { "renewed for less", 60s, { { 't', 5s }, { 'r', 10s }, { 't', 10s } }, false },
        { "renewed for its lifetime again", 10s, { { 't', 9s }, { 'r', 0s }, { 't', 9s } }, true },
        { "a pull keeps it alive as long as its lifetime", 10s, { { 't', 9s }, { 'p', 0s }, { 't', 9s } }, true },
        { "a pull long ago does not", 10s, { { 't', 9s }, { 'p', 0s }, { 't', 10s } }, false },
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string id = f.create("466", c.asked);
        ASSERT_FALSE(id.empty()) << c.what;
        for (const auto& [step, amount] : c.steps) {
            if (step == 't')
                f.now += amount;
            else if (step == 'r')
                ASSERT_TRUE(f.subscriptions.renew(
                    "466", id, amount == 0s ? std::nullopt : std::optional<Clock::time_point>(f.now + amount)))
                    << c.what;
            else
                ASSERT_TRUE(f.pulled("466", id)) << c.what;
        }
        EXPECT_EQ(f.pulled("466", id).has_value(), c.alive) << c.what;
        EXPECT_EQ(f.subscriptions.count("466"), c.alive ? 1u : 0u) << c.what;
        EXPECT_EQ(f.subscriptions.renew("466", id, std::nullopt).has_value(), c.alive) << c.what;
    }
}

TEST(EventSubscriptions, ACameraKeepsAtMostItsShareAndMakesRoomAsTheyEnd)
{
    Fixture f({ .perCamera = 2 });
    const std::string first = f.create("466", 10s);
    const std::string second = f.create("466", 60s);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(f.create("466").empty()) << "a third of the same camera";
    EXPECT_FALSE(f.create("467").empty()) << "another camera has its own share";
    EXPECT_TRUE(f.subscriptions.unsubscribe("466", second));
    EXPECT_FALSE(f.subscriptions.unsubscribe("466", second)) << "only once";
    EXPECT_FALSE(f.create("466").empty()) << "after an unsubscribe";
    EXPECT_TRUE(f.create("466").empty());
    f.now += 10s; // the first ends by itself
    EXPECT_FALSE(f.create("466").empty()) << "after one expired";
}

TEST(EventSubscriptions, AFullQueueDropsItsOldestAndCountsThemForTheNextPull)
{
    struct Case {
        int published;
        Values kept;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        { 2, { "0", "1" }, 0 },
        { 3, { "0", "1", "2" }, 0 },
        { 4, { "1", "2", "3" }, 1 },
        { 7, { "4", "5", "6" }, 4 },
    };
    for (const Case& c : cases) {
        Fixture f({ .queue = 3 });
        const std::string id = f.create("466");
        for (int i = 0; i < c.published; ++i)
            f.subscriptions.publish("466", message(std::to_string(i)));
        EXPECT_EQ(f.pulled("466", id), c.kept) << c.published;
        EXPECT_EQ(f.lastDropped, c.dropped) << c.published;
        f.subscriptions.publish("466", message("next"));
        EXPECT_EQ(f.pulled("466", id), Values { "next" }) << c.published;
        EXPECT_EQ(f.lastDropped, 0u) << "counted once: " << c.published;
    }
}

TEST(EventSubscriptions, APullTakesAtMostItsLimitInOrder)
{
    Fixture f;
    const std::string id = f.create("466");
    for (int i = 0; i < 5; ++i)
        f.subscriptions.publish("466", message(std::to_string(i)));
    EXPECT_EQ(f.pulled("466", id, 2), (Values { "0", "1" }));
    EXPECT_EQ(f.pulled("466", id, 0), (Values { "2" })) << "a limit below one takes one";
    EXPECT_EQ(f.pulled("466", id, 10), (Values { "3", "4" }));
    EXPECT_EQ(f.pulled("466", id, 10), Values {});
}

TEST(EventSubscriptions, ACameraSeesOnlyItsOwnMessagesThroughOnlyItsOwnReferences)
{
    Fixture f;
    const std::string a = f.create("466");
    const std::string b = f.create("467");
    f.subscriptions.publish("466", message("of 466"));
    f.subscriptions.publish("467", message("of 467"));
    EXPECT_EQ(f.pulled("466", a), Values { "of 466" });
    EXPECT_EQ(f.pulled("467", b), Values { "of 467" });
    // Another camera's reference reaches nothing, nor changes anything.
    EXPECT_FALSE(f.pulled("467", a));
    EXPECT_FALSE(f.subscriptions.renew("467", a, std::nullopt));
    EXPECT_FALSE(f.subscriptions.unsubscribe("467", a));
    EXPECT_FALSE(f.subscriptions.append("467", a, { message("x") }));
    EXPECT_TRUE(f.pulled("466", a));
    EXPECT_FALSE(f.pulled("466", "0123456789abcdef0123456789abcdef"));
}

TEST(EventSubscriptions, ReferencesAreLongRandomAndDistinct)
{
    Fixture f({ .perCamera = 64 });
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = f.create("466");
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(EventSubscriptions, AStartingQueueAndAnAppendComeBeforeLaterMessagesThroughTheFilter)
{
    Fixture f;
    const auto created = f.subscriptions.create(
        "466", std::nullopt, EventTopicFilter(), { message("initial", "tns1:VideoSource/SignalLoss") });
    ASSERT_TRUE(created);
    f.subscriptions.publish("466", message("changed"));
    EXPECT_TRUE(f.subscriptions.append("466", created->id, { message("again", "tns1:VideoSource/SignalLoss") }));
    EXPECT_EQ(f.pulled("466", created->id), (Values { "initial", "changed", "again" }));
}

TEST(EventSubscriptions, AWaitingPullEndsWithTheFirstMessage)
{
    Fixture f;
    const std::string id = f.create("466");
    std::optional<EventSubscriptions::Pulled> result;
    std::thread pull([&] { result = f.subscriptions.pull("466", id, 60s, 10); });
    ASSERT_TRUE(ite::test::eventually([&] { return f.subscriptions.waiting() == 1; }));
    f.subscriptions.publish("467", message("another camera's"));
    f.subscriptions.publish("466", message("first"));
    pull.join();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->messages.size(), 1u);
    EXPECT_EQ(result->messages[0].data[0].value, "first");
    EXPECT_EQ(f.subscriptions.waiting(), 0u);
}

TEST(EventSubscriptions, ASubscriptionDoesNotEndUnderAWaitingPull)
{
    Fixture f;
    const std::string id = f.create("466", 10s);
    std::optional<EventSubscriptions::Pulled> result;
    std::thread pull([&] { result = f.subscriptions.pull("466", id, 60s, 10); });
    ASSERT_TRUE(ite::test::eventually([&] { return f.subscriptions.waiting() == 1; }));
    f.now += 30s; // the clock passes its termination while the pull waits
    f.subscriptions.publish("467", message("another camera's"));
    EXPECT_EQ(f.subscriptions.count("466"), 1u);
    f.subscriptions.publish("466", message("late"));
    pull.join();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->messages.size(), 1u);
    EXPECT_EQ(result->termination, f.now + 10s) << "renewed by the pull";
    f.now += 9s;
    EXPECT_TRUE(f.pulled("466", id));
}

TEST(EventSubscriptions, WaitsEndEarlyForANewerPullAnUnsubscribeOrTheServersStop)
{
    Fixture f;
    const std::string id = f.create("466");
    const std::string other = f.create("466");
    std::atomic<int> ended { 0 };
    std::optional<EventSubscriptions::Pulled> first;
    std::optional<EventSubscriptions::Pulled> gone;
    std::thread a([&] {
        first = f.subscriptions.pull("466", id, 60s, 10);
        ++ended;
    });
    std::thread b([&] {
        gone = f.subscriptions.pull("466", other, 60s, 10);
        ++ended;
    });
    ASSERT_TRUE(ite::test::eventually([&] { return f.subscriptions.waiting() == 2; }));
    // The client pulls again on the same subscription: the first answers,
    // empty, and the newer one waits in its place.
    std::optional<EventSubscriptions::Pulled> second;
    std::thread c([&] {
        second = f.subscriptions.pull("466", id, 60s, 10);
        ++ended;
    });
    a.join();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->messages.empty());
    ASSERT_TRUE(ite::test::eventually([&] { return ended == 1 && f.subscriptions.waiting() == 2; }));
    EXPECT_TRUE(f.subscriptions.unsubscribe("466", other));
    b.join();
    EXPECT_FALSE(gone) << "its subscription ended while it waited";
    f.subscriptions.interrupt();
    c.join();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->messages.empty());
    // After the stop, pulls no longer wait.
    EXPECT_TRUE(f.subscriptions.pull("466", id, 60s, 10));
}

TEST(EventSubscriptions, PullsPastTheBoundAnswerAtOnce)
{
    Fixture f({ .waitingPulls = 1 });
    const std::string waits = f.create("466");
    const std::string answered = f.create("467");
    std::thread pull([&] { f.subscriptions.pull("466", waits, 60s, 10); });
    ASSERT_TRUE(ite::test::eventually([&] { return f.subscriptions.waiting() == 1; }));
    const auto at = f.subscriptions.pull("467", answered, 60s, 10);
    ASSERT_TRUE(at);
    EXPECT_TRUE(at->messages.empty());
    EXPECT_EQ(f.subscriptions.waiting(), 1u);
    f.subscriptions.interrupt();
    pull.join();
}

} // namespace
