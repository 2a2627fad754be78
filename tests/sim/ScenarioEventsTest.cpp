// Timed scenario events: the "at" lines they are read from, the emulator
// carrying them out on the process clock, and a transmitter that reboots.

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Emulator.h"
#include "sim/FaultSetting.h"
#include "sim/Scenario.h"
#include "sim/Track.h"
#include "sim/Transmitter.h"
#include "sim/TransmitterRc.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace std::chrono_literals;
using ite::sim::Emulator;
using ite::sim::Scenario;
using ite::sim::ScenarioEvent;
using Action = ScenarioEvent::Action;

const std::string kFixture = IT930X_TEST_DATA_DIR "/ts/two-streams.ts";

Scenario parse(const std::string& text)
{
    std::istringstream in(text);
    return Scenario::parse(in, ".");
}

// What a test compares of an event.
struct Expected {
    std::chrono::milliseconds at;
    Action action;
    uint16_t target;
    int value = 0;
    bool on = true;
};

void expectEvents(const std::string& text, const std::vector<Expected>& expected)
{
    SCOPED_TRACE(text);
    const Scenario scenario = parse(text);
    EXPECT_TRUE(scenario.errors.empty()) << (scenario.errors.empty() ? "" : scenario.errors.front());
    ASSERT_EQ(scenario.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ScenarioEvent& event = scenario.events[i];
        EXPECT_EQ(event.at, expected[i].at) << i;
        EXPECT_EQ(event.action, expected[i].action) << i;
        EXPECT_EQ(event.target, expected[i].target) << i;
        EXPECT_EQ(event.value, expected[i].value) << i;
        EXPECT_EQ(event.on, expected[i].on) << i;
    }
}

TEST(ScenarioEvents, EachActionReadsAndLastingOnesAreUndone)
{
    const struct {
        const char* line;
        std::vector<Expected> events;
    } cases[] = {
        { "at 2.5 unplug 1", { { 2500ms, Action::Unplug, 1 } } },
        { "at 2 unplug 1 for 3", { { 2000ms, Action::Unplug, 1 }, { 5000ms, Action::Plug, 1 } } },
        { "at 0 plug 0x10", { { 0ms, Action::Plug, 16 } } },
        { "at 1 read-error 0 EIO for 0.25",
            { { 1000ms, Action::ReadError, 0, EIO }, { 1250ms, Action::ReadError, 0, 0 } } },
        { "at 1 read-error 0 19", { { 1000ms, Action::ReadError, 0, 19 } } },
        { "at 4 move 466 channel 15", { { 4000ms, Action::Move, 466, 15 } } },
        { "at 4 reboot 466", { { 4000ms, Action::Reboot, 466 } } },
        { "at 4 reboot 466 defaults", { { 4000ms, Action::Reboot, 466, 1 } } },
        { "at 3 fade 466 to 40", { { 3000ms, Action::Fade, 466, 40 } } },
        { "at 3 fade 466 receiver 1 to 0 over 2", { { 3000ms, Action::Fade, 466, 0 } } },
        { "at 1 fault 466 rc-loss 0.5 for 2",
            { { 1000ms, Action::Fault, 466 }, { 3000ms, Action::Fault, 466, 0, false } } },
        { "at 1 clear 466 gone", { { 1000ms, Action::Fault, 466, 0, false } } },
        // The whole rest is the fault when it reads as one.
        { "at 1 fault 466 return-code 4 for 1156", { { 1000ms, Action::Fault, 466 } } },
    };
    for (const auto& c : cases)
        expectEvents(c.line, c.events);

    const Scenario fade = parse("at 3 fade 466 receiver 1 to 0 over 2\nat 1 fault 466 return-code 4 for 1156");
    ASSERT_EQ(fade.events.size(), 2u);
    EXPECT_EQ(fade.events[1].receiver, 1);
    EXPECT_EQ(fade.events[1].over, 2000ms);
    EXPECT_EQ(fade.events[0].fault.kind, ite::sim::FaultSetting::Kind::ReturnCode);
    EXPECT_EQ(fade.events[0].fault.code, 1156);
}

TEST(ScenarioEvents, EventsComeInTimeOrderWithFileOrderForOneTime)
{
    expectEvents("at 5 plug 0\nat 1 unplug 0\nat 5 reboot 7\nat 1 move 7 channel 2\n",
        { { 1000ms, Action::Unplug, 0 }, { 1000ms, Action::Move, 7, 2 }, { 5000ms, Action::Plug, 0 },
            { 5000ms, Action::Reboot, 7 } });
}

TEST(ScenarioEvents, BadLinesAreReportedAndSkipped)
{
    const char* const lines[] = {
        "at",
        "at -1 unplug 0",
        "at soon unplug 0",
        "at 1 explode 0",
        "at 1 unplug 70000",
        "at 1 plug 0 for 2",
        "at 1 read-error 0 ENOTANERRNO",
        "at 1 read-error 0 EIO for",
        "at 1 move 466 channel 16",
        "at 1 move 466 5",
        "at 1 fade 466 to 101",
        "at 1 fade 466 over 2",
        "at 1 fade 466 to 50 over",
        "at 1 fault 466 rc-loss 2",
        "at 1 fault 466",
        "at 1 clear 466 gone for 2",
        "at 1 reboot 466 now",
    };
    for (const char* line : lines) {
        const Scenario scenario = parse(line);
        EXPECT_TRUE(scenario.events.empty()) << line;
        ASSERT_EQ(scenario.errors.size(), 1u) << line;
        EXPECT_EQ(scenario.errors[0].rfind("line 1: ", 0), 0u) << scenario.errors[0];
    }
    EXPECT_EQ(parse("at 1 explode 0").errors[0], "line 1: unknown action 'explode'");
    EXPECT_EQ(
        parse("at 1 move 466 5").errors[0], "line 1: expected 'at <seconds> move <transmitter> channel <0 to 15>'");
}

TEST(FaultSetting, OffTakesAwayOnlyItsOwnFault)
{
    ite::sim::TransmitterFaults faults;
    const auto words = [](std::string text) {
        std::istringstream in(text);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        return ite::sim::FaultSetting::parse(w, 0).value();
    };
    words("silent").apply(faults, true);
    words("unanswered 0x0101").apply(faults, true);
    words("unanswered 0x0102").apply(faults, true);
    words("return-code 4 for 0x0484").apply(faults, true);
    words("return-code 3").apply(faults, true);
    words("rc-loss 0.25").apply(faults, true);

    words("unanswered 0x0101").apply(faults, false);
    words("return-code 3").apply(faults, false);
    EXPECT_TRUE(faults.silent);
    EXPECT_EQ(faults.unanswered, (std::set<uint16_t> { 0x0102 }));
    EXPECT_EQ(faults.forcedReturnCode(0x0484), 4);
    EXPECT_EQ(faults.forcedReturnCode(0x0101), std::nullopt);
    EXPECT_DOUBLE_EQ(faults.rcLoss, 0.25);
    words("rc-loss 0.25").apply(faults, false);
    EXPECT_DOUBLE_EQ(faults.rcLoss, 0);
}

// The emulator with a scenario applied on a manual clock; any call of its OS
// port carries out what is due.
class ScheduledEvents : public ::testing::Test {
protected:
    void SetUp() override { Emulator::instance(); }
    void TearDown() override { Emulator::instance().reset(); }

    void apply(const std::string& text)
    {
        const Scenario scenario = parse(text);
        ASSERT_TRUE(scenario.errors.empty()) << scenario.errors.front();
        Emulator::instance().apply(scenario);
    }
    void at(std::chrono::milliseconds since)
    {
        clock.advance(since - elapsed);
        elapsed = since;
        Emulator::instance().listDirectory("/dev");
    }
    static bool plugged(uint16_t id) { return Emulator::instance().receiver(id) != nullptr; }
    static std::shared_ptr<ite::sim::Transmitter> transmitter(uint16_t id)
    {
        return Emulator::instance().airspace()->transmitter(id);
    }

    ite::test::ManualClock clock;
    std::chrono::milliseconds elapsed {};
};

TEST_F(ScheduledEvents, ReceiversGoAndComeBackWithWhatTheyHear)
{
    apply("receiver 0\n  hear 473000 strength 77\n"
          "receiver 1\n"
          "at 2 unplug 0 for 3\n"
          "at 3 read-error 1 EIO for 1\n");
    at(1999ms);
    EXPECT_TRUE(plugged(0));
    at(2000ms);
    EXPECT_FALSE(plugged(0));
    EXPECT_TRUE(plugged(1));
    at(3000ms);
    EXPECT_EQ(Emulator::instance().receiver(1)->state().faults.readError, EIO);
    at(4000ms);
    EXPECT_EQ(Emulator::instance().receiver(1)->state().faults.readError, 0);
    at(5000ms);
    ASSERT_TRUE(plugged(0));
    const auto signal = Emulator::instance().receiver(0)->air()->signal(473000, 6000);
    ASSERT_TRUE(signal.has_value());
    EXPECT_EQ(signal->strength, 77);
}

TEST_F(ScheduledEvents, TransmittersFadeMoveAndSwitchFaults)
{
    apply("receiver 0\nreceiver 1\n"
          "transmitter 466 channel 0 strength 90\n"
          "at 1 fade 466 to 50 over 2\n"
          "at 1 fade 466 receiver 1 to 10\n"
          "at 2 move 466 channel 5\n"
          "at 3 fault 466 gone for 1\n");
    at(1000ms);
    at(2000ms);
    EXPECT_EQ(transmitter(466)->link(0)->strength, 70);
    EXPECT_EQ(transmitter(466)->link(1)->strength, 10);
    EXPECT_EQ(transmitter(466)->channel(), 5);
    at(3000ms);
    EXPECT_TRUE(transmitter(466)->faults().gone);
    EXPECT_EQ(transmitter(466)->link(0)->strength, 50);
    at(4000ms);
    EXPECT_FALSE(transmitter(466)->faults().gone);
}

TEST_F(ScheduledEvents, ARebootWithDefaultsForgetsTheSettingsAndAPlainOneKeepsThem)
{
    apply("receiver 0\n"
          "transmitter 466 channel 0\n"
          "at 1 reboot 466\n"
          "at 2 reboot 466 defaults\n");
    const auto engine = std::dynamic_pointer_cast<ite::sim::TransmitterRc>(transmitter(466)->engine());
    ASSERT_TRUE(engine);
    const std::string factory(engine->record().system.osd.text.view());
    engine->edit([](TxRC& record) { record.system.osd.text = RCString("Site North"); });
    at(1000ms);
    EXPECT_EQ(transmitter(466)->generation(), 1u);
    EXPECT_EQ(engine->record().system.osd.text.view(), "Site North");
    at(2000ms);
    EXPECT_EQ(transmitter(466)->generation(), 2u);
    EXPECT_EQ(engine->record().system.osd.text.view(), factory);
    EXPECT_EQ(factory, "Camera 466");
}

TEST_F(ScheduledEvents, ResetDropsWhatIsPending)
{
    apply("receiver 0\nat 1 unplug 0\n");
    Emulator::instance().reset();
    Emulator::instance().addReceiver(0);
    at(2000ms);
    EXPECT_TRUE(plugged(0));
}

// The PTS of the first PES start and the continuity counter of the first
// packet on pid among a feed's next packets.
struct FirstFrame {
    int64_t pts = -1;
    int counter = -1;
};

FirstFrame firstFrame(ite::sim::PacketFeed& feed, uint16_t pid)
{
    FirstFrame first;
    for (int i = 0; i < 2000 && first.pts < 0; ++i) {
        const auto packet = feed.next();
        if (!packet)
            break;
        const uint8_t* b = packet->packet.bytes.data();
        if ((b[1] & 0x1F) << 8 != (pid & 0x1F00) || b[2] != (pid & 0xFF))
            continue;
        if (first.counter < 0)
            first.counter = b[3] & 0x0F;
        if (!(b[1] & 0x40))
            continue;
        const uint8_t* pes = b + 4 + ((b[3] & 0x20) ? 1 + b[4] : 0);
        const uint8_t* t = pes + 9;
        first.pts = (int64_t { t[0] } >> 1 & 7) << 30 | int64_t { t[1] } << 22 | (int64_t { t[2] } >> 1) << 15
            | int64_t { t[3] } << 7 | t[4] >> 1;
    }
    return first;
}

TEST(TransmitterReboot, StartsOverWithOtherTimeStampsAndCountersAndCountsEveryFrame)
{
    ite::test::ManualClock clock;
    ite::sim::Transmitter transmitter(466, 0);
    const auto track = ite::sim::Track::load(kFixture, 0x111);
    ASSERT_TRUE(track);
    transmitter.setVideo({ { 0x111, track } });
    const int64_t frameTicks = track->frameDuration();
    const auto frameTime = std::chrono::microseconds(frameTicks * 100 / 9);

    int64_t start = 0;
    const FirstFrame before = firstFrame(*transmitter.feed(ite::sim::Pacing::RealTime, start), 0x111);
    EXPECT_EQ(before.counter, 0);

    clock.advance(frameTime * 45 + frameTime / 2);
    EXPECT_EQ(transmitter.framesSent().at(0x111), 46u);
    transmitter.reboot();
    EXPECT_EQ(transmitter.generation(), 1u);
    const FirstFrame after = firstFrame(*transmitter.feed(ite::sim::Pacing::RealTime, start), 0x111);
    EXPECT_EQ(start, 0) << "the programme starts over";
    EXPECT_NE(after.counter, before.counter);
    const int64_t jump = (after.pts - before.pts + (int64_t { 1 } << 33)) % (int64_t { 1 } << 33);
    EXPECT_GT(jump, 90000 * 3600) << "a jump of hours, not a continuation";

    clock.advance(frameTime * 10 + frameTime / 2);
    EXPECT_EQ(transmitter.framesSent().at(0x111), 46u + 11u);
}

} // namespace
