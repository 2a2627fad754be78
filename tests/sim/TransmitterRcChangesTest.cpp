// Changes an emulated transmitter takes from its return channel are kept and
// answered by later queries: on-screen displays, encoders, sources, date and
// time, registers, presets; and what it cannot take is refused untouched.

#include <gtest/gtest.h>

#include "sim/RcReturnCodes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RcExchange.h"

namespace {

using ite::test::RcExchange;
namespace result = ite::sim::rcResult;

// Both helpers start from a copy of the engine's present record, so a request differs from the
// transmitter's state only where the edit touches it. Each test gets a new fixture and with it a
// new exchange, while the changes made within one test build on each other.
class TransmitterRcChanges : public ::testing::Test {
protected:
    // Sends request code with the record as the change wants it; its
    // return code.
    uint8_t change(uint16_t code, const std::function<void(TxRC&)>& edit)
    {
        // The edit works on this copy; the engine learns of it only through the fields that travel
        // in the request body.
        TxRC record = exchange.engine().record();
        edit(record);
        const auto reply = exchange.ask(code, record);
        EXPECT_TRUE(reply);
        // EXPECT_TRUE does not end the function, so a missing reply still needs a value to return;
        // 0xEE fills in without touching the empty reply.
        return reply ? reply->returnCode : 0xEE;
    }
    // The record as the reply to request code tells it.
    TxRC query(uint16_t code, const std::function<void(TxRC&)>& edit = nullptr)
    {
        TxRC record = exchange.engine().record();
        // The default is an empty std::function, which would throw if it were called.
        if (edit)
            edit(record);
        const auto reply = exchange.ask(code, record);
        // Filled from the reply's body alone, so what a caller checks has come over the return
        // channel and not out of the engine's record.
        TxRC parsed;
        // The order of the && terms keeps an empty reply from being read. A failure is recorded
        // but does not stop the test, which goes on with whatever parsed holds.
        EXPECT_TRUE(reply && reply->returnCode == result::kOk && reply->readInto(parsed));
        return parsed;
    }

    // Declared before the exchange, so the clock is in place when the exchange is built and
    // outlives it.
    ite::test::ManualClock clock; // 2026-01-01T00:00:00Z
    RcExchange exchange;
};

TEST_F(TransmitterRcChanges, OnScreenDisplayOfTheDeviceAndOfEachVideoSource)
{
    EXPECT_EQ(result::kOk, change(0x0185, [](TxRC& r) {
        r.system.osd.logoEnable = 1;
        r.system.osd.text = RCString("Gate 3");
    }));
    const auto device = query(0x0105).system.osd;
    EXPECT_EQ(device.logoEnable, 1);
    EXPECT_EQ(device.text.view(), "Gate 3");

    EXPECT_EQ(result::kOk, change(0x04C0, [](TxRC& r) {
        r.media.videoOsd.selector = RCString("vsc_2");
        r.media.videoOsd.osd.dateEnable = 0;
        r.media.videoOsd.osd.text = RCString("small");
    }));
    // The selector has to go into the query, as it names the video source whose display is wanted.
    const auto of = [&](const char* token) {
        return query(0x0440, [&](TxRC& r) { r.media.videoOsd.selector = RCString(token); }).media.videoOsd.osd;
    };
    EXPECT_EQ(of("vsc_2").text.view(), "small");
    EXPECT_EQ(of("vsc_2").dateEnable, 0);
    EXPECT_EQ(of("vsc_1").text.view(), "Camera 466") << "the other source keeps its own";
    EXPECT_EQ(of("vsc_1").dateEnable, 1);

    EXPECT_EQ(result::kRejected, change(0x04C0, [](TxRC& r) { r.media.videoOsd.selector = RCString("vsc_9"); }));
    // 0x0440 is a query, yet it goes through change(), because query() itself expects kOk and
    // would fail on the refusal wanted here.
    EXPECT_EQ(result::kRejected, change(0x0440, [](TxRC& r) { r.media.videoOsd.selector = RCString("NONE"); }));
}

TEST_F(TransmitterRcChanges, AnEncoderTakesNewSettingsWithinItsOptions)
{
    // Starts from the second encoder's own reported settings and overrides only the token and the
    // limits, so a refusal comes down to the argument that differs from the accepted set(15,
    // 2000).
    const auto set = [&](uint8_t frameRate, uint16_t bitrate, const char* token = "vec_2") {
        return change(0x0484, [&](TxRC& r) {
            auto& s = r.media.setVideoEncConfig;
            s = r.media.videoEncConfigs.list[1];
            s.token = RCString(token);
            s.frameRateLimit = frameRate;
            s.bitrateLimit = bitrate;
            s.targetBitrateLimit = 1800;
        });
    };
    EXPECT_EQ(set(15, 2000), result::kOk);
    const TxRC after = query(0x0404);
    // An ASSERT, because the indexing below needs both entries to be there.
    ASSERT_EQ(after.media.videoEncConfigs.list.size(), 2);
    const auto& encoder = after.media.videoEncConfigs.list[1];
    EXPECT_EQ(encoder.frameRateLimit, 15);
    EXPECT_EQ(encoder.bitrateLimit, 2000);
    EXPECT_EQ(encoder.targetBitrateLimit, 1800);
    EXPECT_EQ(encoder.width, 640);
    EXPECT_EQ(after.media.videoEncConfigs.list[0].bitrateLimit, 4000) << "the other encoder as it was";
    const TxRC profiles = query(0x0400);
    // The change named an encoder, not a profile; the second profile has to follow it because it
    // reports the limits of that encoder.
    const auto& profile = profiles.media.profiles.list[1];
    EXPECT_EQ(profile.videoEncRateControlFrameRateLimit, 15) << "the profile shows its encoder";
    EXPECT_EQ(profile.videoEncRateControlBitrateLimit, 2000);
    EXPECT_EQ(profile.videoEncConfigRateControlTargetBitrateLimit, 1800);

    EXPECT_EQ(set(31, 2000), result::kRejected) << "above the frame rates it offers";
    EXPECT_EQ(set(0, 2000), result::kRejected);
    EXPECT_EQ(set(15, 9000), result::kRejected) << "above its bit rates";
    EXPECT_EQ(set(15, 2000, "vec_3"), result::kRejected) << "no such encoder";
    // The request repeats the first encoder's reported settings apart from the height, so nothing
    // but the resolution can be the reason for the refusal.
    EXPECT_EQ(result::kRejected, change(0x0484, [](TxRC& r) {
        r.media.setVideoEncConfig = r.media.videoEncConfigs.list[0];
        r.media.setVideoEncConfig.height = 700;
    })) << "a resolution it does not offer";
    // Still the 15 of the accepted change: neither the 31 nor the 0 tried since has left a trace.
    EXPECT_EQ(query(0x0404).media.videoEncConfigs.list[1].frameRateLimit, 15) << "refusals change nothing";
}

TEST_F(TransmitterRcChanges, SourcesAudioRelaysAndPresetsByTheirTokens)
{
    // Sends the source's own entry back with one field changed; the token inside the entry says
    // which source is meant.
    EXPECT_EQ(result::kOk, change(0x0482, [](TxRC& r) {
        r.media.setVideoSrcConfig.config = r.media.videoSrcConfigs.list[0];
        r.media.setVideoSrcConfig.config.mirrorMode = 1;
    }));
    const auto source = query(0x0402).media.videoSrcConfigs.list[0];
    EXPECT_EQ(source.mirrorMode, 1);
    EXPECT_EQ(source.maxFrameRate, 30) << "not in the request: kept";

    EXPECT_EQ(result::kOk, change(0x0487, [](TxRC& r) {
        r.media.setAudioEncConfig.token = RCString("aec_1");
        r.media.setAudioEncConfig.name = RCString("speech");
        r.media.setAudioEncConfig.bitrate = 32;
    }));
    const auto audio = query(0x0407).media.audioEncConfigs[0];
    EXPECT_EQ(audio.name.view(), "speech");
    EXPECT_EQ(audio.bitrate, 32);

    // The copied entry carries the token of the second relay, so the new delay has to turn up at
    // index 1 of the list.
    EXPECT_EQ(result::kOk, change(0x0281, [](TxRC& r) {
        r.io.relayOutputSettings = r.io.relayOutputs[1];
        r.io.relayOutputSettings.delayTime = 1500;
    }));
    EXPECT_EQ(query(0x0201).io.relayOutputs[1].delayTime, 1500u);
    EXPECT_EQ(
        result::kRejected, change(0x0281, [](TxRC& r) { r.io.relayOutputSettings.token = RCString("RelayOutput_9"); }));

    // Does not use change(), since the token in the reply's body matters here as well as the
    // return code: it tells which preset was stored.
    const auto preset = [&](const char* name, const char* token) {
        TxRC record = exchange.engine().record();
        record.ptz.setPreset = { RCString("profile_1"), RCString(name), RCString(token), {} };
        const auto reply = exchange.ask(0x0582, record);
        TxRC parsed;
        EXPECT_TRUE(reply && reply->returnCode == result::kOk && reply->readInto(parsed));
        // Copied into a string because the view points into parsed, which ends with the lambda.
        return std::string(parsed.ptz.setPreset.presetToken.view());
    };
    // An empty token asks for a new preset and leaves the choice of token to the transmitter. With
    // preset_1 already there, the answer is preset_2.
    EXPECT_EQ(preset("Gate", ""), "preset_2") << "a new preset";
    // A token that exists keeps its preset and takes the new name, so the list below holds two
    // entries and not three.
    EXPECT_EQ(preset("Home 2", "preset_1"), "preset_1") << "renamed";
    const auto presets = query(0x0502).ptz.presets.list;
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[0].presetName.view(), "Home 2");
    EXPECT_EQ(presets[1].presetName.view(), "Gate");
}

TEST_F(TransmitterRcChanges, RuleCommandsOnlyForRuleTypesItKnows)
{
    for (const uint16_t code : { 0x0680, 0x0681 }) {
        SCOPED_TRACE(code);
        // The rule is taken from the transmitter's own list, so its type is one it knows.
        EXPECT_EQ(result::kOk, change(code, [](TxRC& r) { r.rules.command.rule = r.rules.rules.list[4]; }));
        EXPECT_EQ(result::kRejected, change(code, [](TxRC& r) {
            r.rules.command.rule.type = 21;
            // The parameters are reset along with the type so that they belong to type 21; the
            // request is then refused for its type and not for parameters left over from another
            // one.
            rc::resetRuleParameters(r.rules.command.rule.parameters, 21);
        }));
    }
}

TEST_F(TransmitterRcChanges, TheClockRunsOnFromTheTimeSet)
{
    // Fixes the time of day at 04:05:06 and always fills in 250 milliseconds, but these lie in the
    // tail and count only when extensionFlag is 1.
    const auto set = [&](uint16_t year, uint8_t month, uint8_t day, uint8_t extensionFlag) {
        return change(0x0183, [&](TxRC& r) {
            auto& t = r.system.dateTime;
            t.UTCYear = year;
            t.UTCMonth = month;
            t.UTCDay = day;
            t.UTCHour = 4;
            t.UTCMinute = 5;
            t.UTCSecond = 6;
            t.timeZone = 0x81;
            t.countryCode = { 'C', 'E', 'T' };
            t.extensionFlag = extensionFlag;
            t.UTCMillisecond = 250;
        });
    };
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(query(0x0103).system.dateTime.UTCMillisecond, 300) << "the process clock's";
    EXPECT_EQ(set(2030, 2, 3, 0), result::kOk);
    // Set without a tail, the time starts at 04:05:06.000; 1500 ms later it must read
    // 04:05:07.500.
    clock.advance(std::chrono::milliseconds(1500));
    auto t = query(0x0103).system.dateTime;
    EXPECT_EQ(t.UTCYear, 2030);
    EXPECT_EQ(t.UTCMonth, 2);
    EXPECT_EQ(t.UTCDay, 3);
    EXPECT_EQ(t.UTCHour, 4);
    EXPECT_EQ(t.UTCMinute, 5);
    EXPECT_EQ(t.UTCSecond, 7);
    EXPECT_EQ(t.UTCMillisecond, 500) << "no millisecond without the tail";
    EXPECT_EQ(t.timeZone, 0x81);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(t.countryCode, (std::array<uint8_t, 3> { 'C', 'E', 'T' }));
    // The request was sent with flag 0, but the reply still brings its own tail and says so.
    EXPECT_EQ(t.extensionFlag, 1);

    EXPECT_EQ(set(2028, 2, 29, 1), result::kOk);
    EXPECT_EQ(query(0x0103).system.dateTime.UTCMillisecond, 250) << "with the tail";
    EXPECT_EQ(set(2027, 2, 29, 1), result::kRejected) << "not a leap year";
    EXPECT_EQ(set(2027, 13, 1, 1), result::kRejected);
    EXPECT_EQ(set(2027, 4, 31, 1), result::kRejected);
    // The last accepted date stands after the three refusals.
    EXPECT_EQ(query(0x0103).system.dateTime.UTCYear, 2028);
}

TEST_F(TransmitterRcChanges, RegistersKeepWhatIsWritten)
{
    EXPECT_EQ(result::kOk, change(0x0083, [](TxRC& r) {
        auto& hw = r.transmission.hwRegisters;
        hw.registerSelector = 1;
        hw.registerAddress = 0xF000;
        // The size of the list is the number of registers written, here 0xF000 to 0xF002.
        hw.registerValues.reset(3);
        hw.registerValues[0] = 0x11;
        hw.registerValues[1] = 0x22;
        hw.registerValues[2] = 0x33;
    }));
    // For a read, only the size given to registerValues matters: it asks for that many registers
    // from the address on, and the reply brings the values.
    const auto read = [&](uint8_t selector, uint32_t address, uint8_t count) {
        const auto values = query(0x0003, [&](TxRC& r) {
            auto& hw = r.transmission.hwRegisters;
            hw.registerSelector = selector;
            hw.registerAddress = address;
            hw.registerValues.reset(count);
        }).transmission.hwRegisters.registerValues;
        return std::vector<uint8_t>(values.begin(), values.end());
    };
    // Starts one register into the written range: 0xF001 and 0xF002 give 0x22 and 0x33, while
    // 0xF003 was never written and reads as 0.
    EXPECT_EQ(read(1, 0xF001, 3), (std::vector<uint8_t> { 0x22, 0x33, 0 }));
    // The same address under selector 0 is a register of its own, so the 0x11 written under
    // selector 1 must not show.
    EXPECT_EQ(read(0, 0xF000, 1), (std::vector<uint8_t> { 0 })) << "another processor's";
}

} // namespace
