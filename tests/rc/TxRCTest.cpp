/*
 * Pins the state of a newly built transmitter record, on which code that reads it before any reply
 * has arrived depends. Texts start as NONE, most lists start with one or two entries instead of
 * none, and the rule list starts with one rule for each of five types. The last test checks that a
 * copied record shares no text storage with its source. Each test builds its own record, so their
 * order does not matter.
 */
#include <cstdint>
#include <variant>

#include <gtest/gtest.h>

#include "rc/TxRC.h"

namespace {

TEST(TxRCTest, FreshRecordHoldsNoneTexts)
{
    const TxRC rc;
    const auto& info = rc.system.information;
    for (const RCString* s :
        { &info.manufactureName, &info.modelName, &info.serialNumber, &info.firmwareVersion, &rc.userName, &rc.password,
            &rc.system.osd.text, &rc.media.videoOsd.osd.text, &rc.transmission.eit.selector, &rc.ptz.commands.f.string1,
            &rc.rules.command.rule.videoSrcToken, &rc.metadata.stream.ruleToken, &rc.metadata.stream.videoSrcToken })
        EXPECT_EQ(s->view(), "NONE");
    // The second entries are checked too, as the defaults must reach each list element and not
    // just the first.
    EXPECT_EQ(rc.media.profiles.list[1].audioDecToken.view(), "NONE");
    EXPECT_EQ(rc.media.audioEncConfigOptions.list[1].encodingOption, 0);
}

// The register values are the one list here that starts empty. Code that indexes entry 0 or 1 of
// another list before a reply has arrived relies on these sizes.
TEST(TxRCTest, DefaultListSizes)
{
    const TxRC rc;
    const struct {
        const char* list;
        unsigned size, expected;
    } cases[] = {
        { "EIT entries", rc.transmission.eit.events.size(), 2 },
        { "digital inputs", rc.io.digitalInputs.size(), 2 },
        { "relay outputs", rc.io.relayOutputs.size(), 2 },
        { "audio encoder configurations", rc.media.audioEncConfigs.size(), 1 },
        { "audio source configurations", rc.media.audioSrcConfigs.size(), 1 },
        { "audio sources", rc.media.audioSources.size(), 2 },
        { "profiles", rc.media.profiles.list.size(), 2 },
        { "video encoder configurations", rc.media.videoEncConfigs.list.size(), 1 },
        { "video source configurations", rc.media.videoSrcConfigs.list.size(), 1 },
        { "video sources", rc.media.videoSources.size(), 1 },
        { "video source tokens", rc.media.videoSrcConfigOptions.videoSrcTokensAvailableList.size(), 2 },
        { "resolutions", rc.media.videoEncConfigOptions.resolutionsAvailableList.size(), 2 },
        { "aspect ratios", rc.media.videoEncConfigOptions.aspectRatioList.size(), 2 },
        { "audio source tokens", rc.media.audioSrcConfigOptions.audioSrcTokensAvailableList.size(), 2 },
        { "audio encoder options", rc.media.audioEncConfigOptions.list.size(), 2 },
        { "sample rates of option 0", rc.media.audioEncConfigOptions.list[0].sampleRateAvailableList.size(), 2 },
        { "sample rates of option 1", rc.media.audioEncConfigOptions.list[1].sampleRateAvailableList.size(), 2 },
        { "private-area points", rc.media.privateArea.polygon.size(), 2 },
        { "PTZ configurations", rc.ptz.configs.list.size(), 2 },
        { "presets", rc.ptz.presets.list.size(), 1 },
        { "register values", rc.transmission.hwRegisters.registerValues.size(), 0 },
    };
    // Expectations, not assertions, so that one run reports every wrong size along with the name
    // of its list.
    for (const auto& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.list;
}

TEST(TxRCTest, DefaultRulesOfTheFiveTypes)
{
    const TxRC rc;
    // Both sizes are asserted because the loop and the lookups below index up to entry 4.
    ASSERT_EQ(rc.rules.supportedRules.size(), 5);
    ASSERT_EQ(rc.rules.rules.list.size(), 5);
    for (std::uint8_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(int(i));
        EXPECT_EQ(rc.rules.supportedRules[i], 16 + i);
        const rc::Rule& rule = rc.rules.rules.list[i];
        EXPECT_EQ(rule.type, 16 + i);
        // Alternative 0 of the variant is the empty state, so entry i holds alternative i + 1.
        // Entry 2, for example, has type 18 and alternative 3, the motion detector.
        EXPECT_EQ(rule.parameters.index(), i + 1u);
        EXPECT_EQ(rule.ruleName.view(), "NONE");
    }
    // std::get throws if the variant holds another type, so each of these lookups also checks the
    // order of the rule types.
    const auto& line = std::get<rc::LineDetector>(rc.rules.rules.list[0].parameters);
    ASSERT_EQ(line.polygon.size(), 2);
    EXPECT_EQ(line.polygon[1].polygon_x, 0);
    EXPECT_EQ(std::get<rc::FieldDetector>(rc.rules.rules.list[1].parameters).polygon.size(), 2);
    EXPECT_EQ(std::get<rc::MotionDetector>(rc.rules.rules.list[2].parameters).polygon.size(), 2);
    EXPECT_EQ(std::get<rc::Counting>(rc.rules.rules.list[3].parameters).polygon.size(), 2);
    EXPECT_EQ(std::get<rc::CellMotionDetector>(rc.rules.rules.list[4].parameters).activeCells.view(), "NONE");
    // The rule of the rule commands has no type until one is chosen.
    EXPECT_EQ(rc.rules.command.rule.type, 0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rc.rules.command.rule.parameters));
}

TEST(TxRCTest, NumericDefaults)
{
    const TxRC rc;
    EXPECT_EQ(rc.transmission.advanceOptions.repeatPacketNum, 1);
    EXPECT_EQ(rc.transmission.parameters.frequency, 0u);
    // The network name starts with a zero, unlike the texts that start as NONE.
    EXPECT_EQ(rc.transmission.siPsi.networkName[0], 0);
    const rc::MetadataSettings& m = rc.metadata.settings;
    EXPECT_EQ(m.deviceInfoEnable, 1);
    EXPECT_EQ(m.streamInfoEnable, 1);
    EXPECT_EQ(m.motionDetectorEnable, 1);
    EXPECT_EQ(m.deviceInfoPeriod, 1000);
    EXPECT_EQ(m.streamInfoPeriod, 1000);
    EXPECT_EQ(m.motionDetectorPeriod, 1000);
    EXPECT_EQ(rc.metadata.stream.version, 19);
    EXPECT_EQ(rc.metadata.stream.type, 1);
}

TEST(TxRCTest, CopiesOwnTheirStrings)
{
    TxRC a;
    a.system.information.modelName = RCString("model");
    TxRC b = a;
    // The source is changed after the copy; with shared storage the copy would lose its text too.
    a.system.information.modelName.clear();
    EXPECT_EQ(b.system.information.modelName.view(), "model");
    // Both names read the same, so only their addresses can show that the default texts are
    // separate as well.
    EXPECT_NE(b.media.profiles.list[0].name.data(), a.media.profiles.list[0].name.data());
}

} // namespace
