#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/onvif/EventBroker.h"

namespace {

using namespace std::chrono_literals;
using qvhost::EventBroker;
using qvhost::EventMessage;
using qvhost::EventSubscriptions;
using qvhost::EventTopicFilter;
using qvhost::OnvifCamera;
using Operation = EventMessage::Operation;

OnvifCamera camera(const std::string& id, const std::string& present)
{
    OnvifCamera c;
    c.id = id;
    c.signalPresent = present;
    return c;
}

// A message as "topic Operation item=value ...".
std::string line(const EventMessage& m)
{
    static const char* names[] = { "", " Initialized", " Changed", " Deleted" };
    std::string text = m.topic + names[static_cast<int>(m.operation)];
    for (const auto* items : { &m.source, &m.data })
        for (const EventMessage::Item& item : *items)
            text += " " + item.name + "=" + item.value;
    return text;
}

struct Fixture {
    Fixture()
        : broker(EventSubscriptions::Limits {}, [this] { return now; })
    {
    }

    std::string subscribe(const std::string& camera, EventTopicFilter filter = {})
    {
        const auto created = broker.subscribe(camera, std::nullopt, std::move(filter));
        return created ? created->id : std::string();
    }

    std::vector<std::string> pulled(const std::string& camera, const std::string& id)
    {
        std::vector<std::string> lines;
        if (const auto result = broker.subscriptions().pull(camera, id, 0ms, 100))
            for (const EventMessage& m : result->messages)
                lines.push_back(line(m));
        return lines;
    }

    EventSubscriptions::Clock::time_point now = EventSubscriptions::Clock::time_point(1'800'000'000s);
    EventBroker broker;
};

using Lines = std::vector<std::string>;

const std::string kLoss = "tns1:VideoSource/SignalLoss";

TEST(EventBroker, TheSignalOfEachCameraIsAPropertyInitializedChangedAndDeleted)
{
    Fixture f;
    f.broker.cameras({ camera("466", "true"), camera("467", "-") });
    const std::string a = f.subscribe("466");
    const std::string b = f.subscribe("467");
    EXPECT_EQ(f.pulled("466", a), Lines { kLoss + " Initialized Source=video_source State=false" });
    EXPECT_EQ(f.pulled("467", b), Lines { kLoss + " Initialized Source=video_source State=true" })
        << "no value: no transmitter, no signal";

    struct Step {
        const char* present466;
        Lines seen466;
    };
    const Step steps[] = {
        { "true", {} }, // unchanged: nothing
        { "false", { kLoss + " Changed Source=video_source State=true" } },
        { "-", {} }, // still lost
        { "true", { kLoss + " Changed Source=video_source State=false" } },
    };
    for (const Step& s : steps) {
        f.broker.cameras({ camera("466", s.present466), camera("467", "-") });
        EXPECT_EQ(f.pulled("466", a), s.seen466) << s.present466;
        EXPECT_EQ(f.pulled("467", b), Lines {}) << "467 did not change";
    }
    f.broker.cameras({ camera("466", "true") });
    EXPECT_EQ(f.pulled("467", b), Lines { kLoss + " Deleted Source=video_source State=true" });
    EXPECT_TRUE(f.broker.properties("467").empty());
    // A camera that comes back starts again.
    f.broker.cameras({ camera("466", "true"), camera("467", "true") });
    EXPECT_EQ(f.pulled("467", b), Lines { kLoss + " Initialized Source=video_source State=false" });
}

TEST(EventBroker, ASynchronizationPointQueuesTheStateOfEveryPropertyAgain)
{
    Fixture f;
    f.broker.cameras({ camera("466", "true") });
    const std::string id = f.subscribe("466");
    f.pulled("466", id);
    f.broker.cameras({ camera("466", "false") });
    ASSERT_TRUE(f.broker.linkEvent(nlohmann::json { { "kind", "signal_lost" }, { "phase", "begin" },
        { "camera", "466" }, { "start", "2027-01-03T09:00:00Z" }, { "cause", "strength 0" } }));
    f.broker.profileChanged("466", "profile_0"); // not a property: not sent again
    EXPECT_EQ(f.pulled("466", id).size(), 3u);
    EXPECT_TRUE(f.broker.synchronize("466", id));
    EXPECT_EQ(f.pulled("466", id),
        (Lines { kLoss + " Initialized Source=video_source State=true",
            "qvh:Link/SignalLost Initialized Source=video_source State=true Cause=strength 0 "
            "Start=2027-01-03T09:00:00Z" }));
    EXPECT_FALSE(f.broker.synchronize("467", id)) << "another camera's reference";
    EXPECT_FALSE(f.broker.synchronize("466", "unknown"));
}

TEST(EventBroker, ASubscriptionForChangesOnlyHearsNoInitializedNorDeleted)
{
    Fixture f;
    f.broker.cameras({ camera("466", "true") });
    const auto created = f.broker.subscribe("466", std::nullopt, {}, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(f.pulled("466", created->id), Lines {});
    f.broker.cameras({ camera("466", "false") });
    EXPECT_TRUE(f.broker.synchronize("466", created->id));
    f.broker.profileChanged("466", "profile_1");
    f.broker.cameras({});
    EXPECT_EQ(f.pulled("466", created->id),
        (Lines { kLoss + " Changed Source=video_source State=true", "tns1:Media/ProfileChanged Token=profile_1" }));
}

TEST(EventBroker, LinkEpisodesAreToldAtEachBeginAndEnd)
{
    Fixture f;
    const std::string id = f.subscribe("466");
    const nlohmann::json begin = { { "kind", "lossy_link" }, { "phase", "begin" }, { "camera", "466" },
        { "start", "2027-01-03T09:00:00Z" }, { "cause", "errors" }, { "share", 0.25 } };
    nlohmann::json end = begin;
    end["phase"] = "end";
    end["end"] = "2027-01-03T09:05:00Z";
    ASSERT_TRUE(f.broker.linkEvent(begin));
    ASSERT_TRUE(f.broker.linkEvent(begin)); // told again
    ASSERT_TRUE(f.broker.linkEvent(end));
    const std::string fields = " Cause=errors Share=0.25 Start=2027-01-03T09:00:00Z";
    EXPECT_EQ(f.pulled("466", id),
        (Lines { "qvh:Link/LossyLink Initialized Source=video_source State=true" + fields,
            "qvh:Link/LossyLink Changed Source=video_source State=true" + fields,
            "qvh:Link/LossyLink Changed Source=video_source State=false Cause=errors End=2027-01-03T09:05:00Z "
            "Share=0.25 Start=2027-01-03T09:00:00Z" }));
}

TEST(EventBroker, MediaChangesReachOnlyTheirCamerasSubscriptionsThatAskForThem)
{
    Fixture f;
    const std::string all = f.subscribe("466");
    const std::string other = f.subscribe("467");
    pugi::xml_document filter;
    filter.load_string(
        R"(<Filter xmlns:w="http://docs.oasis-open.org/wsn/b-2" xmlns:t="http://www.onvif.org/ver10/topics">)"
        R"(<w:TopicExpression>t:Media/ProfileChanged</w:TopicExpression></Filter>)");
    const std::string profiles = f.subscribe("466", EventTopicFilter::of(filter.document_element()));
    f.broker.configurationChanged("466", "encoder_0", "VideoEncoder");
    f.broker.profileChanged("466", "profile_0");
    EXPECT_EQ(f.pulled("466", all),
        (Lines { "tns1:Media/ConfigurationChanged Token=encoder_0 Type=VideoEncoder",
            "tns1:Media/ProfileChanged Token=profile_0" }));
    EXPECT_EQ(f.pulled("466", profiles), Lines { "tns1:Media/ProfileChanged Token=profile_0" });
    EXPECT_EQ(f.pulled("467", other), Lines {});
}

} // namespace
