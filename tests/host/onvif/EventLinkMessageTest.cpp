#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/onvif/EventLinkMessage.h"

namespace {

using qvhost::EventLinkMessage;

TEST(EventLinkMessage, EveryKindHasItsTopic)
{
    const std::pair<const char*, const char*> cases[] = {
        { "offline", "qvh:Link/Offline" },
        { "signal_lost", "qvh:Link/SignalLost" },
        { "signal_weak", "qvh:Link/SignalWeak" },
        { "lossy_link", "qvh:Link/LossyLink" },
        { "moved", "qvh:Link/Moved" },
        { "receiver_gone", "qvh:Link/ReceiverGone" },
        { "recording_paused", "qvh:Link/RecordingPaused" },
        { "settings_changed", "qvh:Link/SettingsChanged" },
        { "a_new_kind2", "qvh:Link/ANewKind2" },
        { "", "" },
        { "Offline", "" },
        { "signal__lost", "" },
        { "_lost", "" },
        { "lost_", "" },
        { "lost/x", "" },
    };
    for (const auto& [kind, topic] : cases)
        EXPECT_EQ(EventLinkMessage::topic(kind), topic) << kind;
    for (const std::string& kind : EventLinkMessage::kinds())
        EXPECT_FALSE(EventLinkMessage::topic(kind).empty()) << kind;
}

TEST(EventLinkMessage, AnEpisodesBeginAndEndAreItsStateAtTheirTimes)
{
    const auto now = std::chrono::system_clock::from_time_t(1'798'963'200);
    const auto begin = EventLinkMessage::of(
        nlohmann::json::parse(R"({"kind":"offline","phase":"begin","camera":"466","start":"2027-01-03T07:00:00Z",)"
                              R"("cause":"no packets","receiver":3,"note":null})"),
        now);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->camera, "466");
    EXPECT_EQ(begin->message.topic, "qvh:Link/Offline");
    EXPECT_EQ(begin->message.utcTime, now - std::chrono::hours(1));
    EXPECT_EQ(begin->message.source, (std::vector<qvhost::EventMessage::Item> { { "Source", "video_source" } }));
    EXPECT_EQ(begin->message.data,
        (std::vector<qvhost::EventMessage::Item> { { "State", "true" }, { "Cause", "no packets" }, { "Receiver", "3" },
            { "Start", "2027-01-03T07:00:00Z" } }));
    const auto end = EventLinkMessage::of(
        nlohmann::json::parse(R"({"kind":"offline","phase":"end","camera":"466","start":"2027-01-03T07:00:00Z",)"
                              R"("end":"2027-01-03T07:30:00Z"})"),
        now);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->message.utcTime, now - std::chrono::minutes(30));
    EXPECT_EQ(end->message.data.front().value, "false");
    // Without a readable time of its phase: now.
    const auto undated = EventLinkMessage::of(
        nlohmann::json::parse(R"({"kind":"moved","phase":"end","camera":"4","end":"soon"})"), now);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->message.utcTime, now);
}

TEST(EventLinkMessage, ObjectsThatAreNoEpisodeAreRefused)
{
    for (const char* text : { R"([1])", R"({"phase":"begin","camera":"466"})", R"({"kind":"offline","camera":"466"})",
             R"({"kind":"offline","phase":"middle","camera":"466"})", R"({"kind":"offline","phase":"begin"})",
             R"({"kind":"offline","phase":"begin","camera":""})",
             R"({"kind":"Off line","phase":"begin","camera":"466"})", R"({"kind":7,"phase":"begin","camera":"466"})" })
        EXPECT_FALSE(EventLinkMessage::of(nlohmann::json::parse(text), {})) << text;
}

} // namespace
