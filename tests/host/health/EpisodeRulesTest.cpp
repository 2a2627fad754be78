// The episode rules as a table: per case a sequence of samples, one a
// second, and the events it must give, each "kind phase time @emitted" in
// seconds from the first sample (the start for a begin, the end for an end).

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/health/EpisodeRules.h"

namespace {

using qvhost::EpisodeRules;
using qvhost::LinkEvent;
using qvhost::LinkSample;
using qvhost::LinkThresholds;

constexpr int64_t kT0 = 1'700'000'000'000;

// What a second of the link looks like: the good link, changed.
using Shape = std::function<void(LinkSample&)>;

struct Run {
    int seconds;
    Shape shape;
    bool restartBefore = false;
};

void good(LinkSample&) { }
void weak(LinkSample& s)
{
    s.strength = 70;
}
void poorQuality(LinkSample& s)
{
    s.quality = 40;
}
void noFrames(LinkSample& s)
{
    s.frames = 0;
    s.anyFrame = false;
}
void noSignal(LinkSample& s)
{
    s.present = false;
    s.strength = 0;
    s.quality = 0;
    noFrames(s);
}
// The camera unbound: no figures at all, no frames.
void unbound(LinkSample& s)
{
    s.present.reset();
    s.strength.reset();
    s.quality.reset();
    s.channel.reset();
    s.receiver.reset();
    noFrames(s);
}
Shape strength(int value)
{
    return [value](LinkSample& s) { s.strength = value; };
}
Shape channel(int value)
{
    return [value](LinkSample& s) { s.channel = value; };
}
void dropEverySecond(LinkSample& s)
{
    s.dropMarks = 1;
}
void unplugged(LinkSample& s)
{
    unbound(s);
    s.receiverPlugged = false;
}
void paused(LinkSample& s)
{
    s.recordingPaused = true;
}
// Alternates the two shapes second by second.
Shape flapping(Shape a, Shape b)
{
    auto n = std::make_shared<int>(0);
    return [a, b, n](LinkSample& s) { (((*n)++ % 2) ? b : a)(s); };
}
Shape every(int period, Shape shape)
{
    auto n = std::make_shared<int>(0);
    return [period, shape, n](LinkSample& s) {
        if ((*n)++ % period == 0)
            shape(s);
    };
}

LinkThresholds thresholds()
{
    LinkThresholds t;
    t.offlineMs = 10'000;
    t.signalLostMs = 3'000;
    t.weakStrength = 80;
    t.weakQuality = 60;
    t.weakMs = 10'000;
    t.lossyDropsPerMinute = 10;
    t.settleMs = 10'000;
    t.weakMargin = 5;
    return t;
}

std::string text(const LinkEvent& e, int64_t emittedMs)
{
    const int64_t at = e.begin ? e.startMs : e.endMs.value_or(-1);
    return std::string(LinkEvent::kindName(e.kind)) + (e.begin ? " begin " : " end ")
        + std::to_string((at - kT0) / 1000) + " @" + std::to_string((emittedMs - kT0) / 1000);
}

// Every event of the runs; a restart hands the saved state to new rules.
std::vector<std::string> play(const std::vector<Run>& runs, std::vector<LinkEvent>* all = nullptr)
{
    auto rules = std::make_unique<EpisodeRules>("466", thresholds(), kT0);
    std::vector<std::string> seen;
    int64_t now = kT0;
    for (const Run& run : runs) {
        if (run.restartBefore) {
            const nlohmann::json saved = nlohmann::json::parse(rules->state().dump());
            rules = std::make_unique<EpisodeRules>("466", thresholds(), now);
            rules->restore(saved);
        }
        for (int i = 0; i < run.seconds; ++i, now += 1000) {
            LinkSample s;
            s.atMs = now;
            s.present = true;
            s.strength = 90;
            s.quality = 100;
            s.channel = 0;
            s.receiver = 0;
            s.receiverPlugged = true;
            s.frames = 25;
            s.anyFrame = true;
            run.shape(s);
            for (const LinkEvent& e : rules->observe(s)) {
                seen.push_back(text(e, now));
                if (all)
                    all->push_back(e);
            }
        }
    }
    return seen;
}

struct Case {
    const char* name;
    std::vector<Run> runs;
    std::vector<std::string> events;
};

TEST(EpisodeRules, GiveEachEpisodeOnceWithItsStartAndEnd)
{
    const std::vector<Case> cases = {
        { "a steady link", { { 120, good } }, {} },
        { "a dip shorter than the hold", { { 20, good }, { 8, weak }, { 30, good } }, {} },
        { "a dip longer than the hold", { { 20, good }, { 15, weak }, { 30, good } },
            { "signal_weak begin 20 @30", "signal_weak end 35 @45" } },
        { "poor quality at a good strength", { { 5, good }, { 12, poorQuality }, { 12, good } },
            { "signal_weak begin 5 @15", "signal_weak end 17 @27" } },
        { "flapping just around the threshold",
            { { 20, good }, { 12, weak }, { 40, flapping(strength(79), strength(83)) }, { 20, good } },
            { "signal_weak begin 20 @30", "signal_weak end 72 @82" } },
        { "flapping across the margin, never clear for the settle time",
            { { 20, good }, { 12, weak }, { 40, flapping(strength(75), strength(88)) }, { 20, good } },
            { "signal_weak begin 20 @30", "signal_weak end 71 @81" } },
        { "flapping that never holds for the hold time", { { 10, good }, { 60, flapping(weak, good) } }, {} },
        { "frames stop and come back", { { 10, good }, { 30, noFrames }, { 5, good } },
            { "offline begin 9 @19", "offline end 40 @40" } },
        { "no frame from the start", { { 15, noFrames } }, { "offline begin 0 @10" } },
        { "the signal goes and comes back", { { 10, good }, { 8, noSignal }, { 15, good } },
            { "signal_lost begin 10 @13", "signal_lost end 18 @28" } },
        { "the camera unbound after its signal was seen", { { 10, good }, { 5, unbound }, { 12, good } },
            { "signal_lost begin 10 @13", "signal_lost end 15 @25" } },
        { "no figures before the camera was ever bound", { { 12, unbound }, { 20, good } },
            { "offline begin 0 @10", "offline end 12 @12" } },
        { "drop marks over the rate", { { 10, good }, { 20, dropEverySecond }, { 80, good } },
            { "lossy_link begin 19 @19", "lossy_link end 85 @95" } },
        { "sparse drop marks under the rate", { { 120, every(10, dropEverySecond) } }, {} },
        { "moved to another channel", { { 10, good }, { 2, unbound }, { 10, channel(3) } },
            { "moved begin 12 @12", "moved end 12 @12" } },
        { "the receiver unplugged and back", { { 10, good }, { 6, unplugged }, { 12, good } },
            { "receiver_gone begin 10 @10", "signal_lost begin 10 @13", "signal_lost end 16 @26",
                "receiver_gone end 16 @26" } },
        { "the recording paused and resumed", { { 5, good }, { 4, paused }, { 3, good } },
            { "recording_paused begin 5 @5", "recording_paused end 9 @9" } },
        { "a restart in the middle of a dip", { { 20, good }, { 12, weak }, { 3, weak, true }, { 30, good } },
            { "signal_weak begin 20 @30", "signal_weak end 35 @45" } },
        { "a restart while the link settles", { { 20, good }, { 15, weak }, { 3, good }, { 30, good, true } },
            { "signal_weak begin 20 @30", "signal_weak end 38 @48" } },
        { "a restart while the camera is offline",
            { { 10, good }, { 15, noFrames }, { 10, noFrames, true }, { 5, good } },
            { "offline begin 9 @19", "offline end 35 @35" } },
        { "a restart while a channel move goes on", { { 10, good }, { 2, unbound }, { 10, channel(3), true } },
            { "moved begin 12 @12", "moved end 12 @12" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c.runs), c.events) << c.name;
}

TEST(EpisodeRules, NameTheCauseAndTheFigures)
{
    std::vector<LinkEvent> events;
    play({ { 10, good }, { 12, weak }, { 20, good }, { 2, unbound }, { 3, channel(3) } }, &events);
    ASSERT_GE(events.size(), 4u);
    const nlohmann::json begin = events[0].toJson();
    EXPECT_EQ(begin["kind"], "signal_weak");
    EXPECT_EQ(begin["phase"], "begin");
    EXPECT_EQ(begin["camera"], "466");
    EXPECT_EQ(begin["cause"], "strength 70 below 80");
    EXPECT_EQ(begin["strength"], 70);
    EXPECT_EQ(begin["start"], LinkEvent::utcText(kT0 + 10'000));
    EXPECT_FALSE(begin.contains("end"));
    const nlohmann::json end = events[1].toJson();
    EXPECT_EQ(end["phase"], "end");
    EXPECT_EQ(end["start"], begin["start"]);
    EXPECT_EQ(end["end"], LinkEvent::utcText(kT0 + 22'000));
    EXPECT_EQ(end["seconds"], 12.0);
    const nlohmann::json moved = events.back().toJson();
    EXPECT_EQ(moved["kind"], "moved");
    EXPECT_EQ(moved["cause"], "moved from channel 0 to 3");
    EXPECT_EQ(moved["from_channel"], 0);
    EXPECT_EQ(moved["to_channel"], 3);
}

TEST(EpisodeRules, RefuseASavedStateOfTheWrongShapeAndKeepTheirOwn)
{
    const std::vector<const char*> wrong = {
        R"([])",
        R"({})",
        R"({"open": [{"kind": "flood", "start": 1, "cause": ""}]})",
        R"({"open": [{"kind": "offline", "start": "x", "cause": ""}]})",
        R"({"open": [{"kind": "offline", "start": 1, "cause": ""}, {"kind": "offline", "start": 2, "cause": ""}]})",
        R"({"open": [{"kind": "offline", "start": 1, "cause": "", "fields": 3}]})",
        R"({"open": [], "channel": "three"})",
    };
    EpisodeRules rules("466", thresholds(), kT0);
    rules.restore(nlohmann::json::parse(R"({"open": [{"kind": "signal_weak", "start": 5, "cause": "c"}]})"));
    for (const char* text : wrong) {
        EXPECT_ANY_THROW(rules.restore(nlohmann::json::parse(text))) << text;
        ASSERT_EQ(rules.open().size(), 1u) << text;
        EXPECT_EQ(rules.open()[0].startMs, 5) << text;
    }
}

TEST(LinkEvent, WritesUtcWithMillisecondsAndKnowsEveryKindByName)
{
    EXPECT_EQ(LinkEvent::utcText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(LinkEvent::utcText(1'798'968'131'250), "2027-01-03T09:22:11.250Z");
    for (int k = 0; k < LinkEvent::kKinds; ++k) {
        const auto kind = static_cast<LinkEvent::Kind>(k);
        EXPECT_EQ(LinkEvent::kindNamed(LinkEvent::kindName(kind)), kind);
    }
    EXPECT_FALSE(LinkEvent::kindNamed("weather"));
}

} // namespace
