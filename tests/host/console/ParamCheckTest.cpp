// What the console lets through to the plug-in's parameter writes.

#include <gtest/gtest.h>

#include "host/console/ParamCheck.h"

namespace qvhost {
namespace {

const ParamDescription& description()
{
    static const ParamDescription parsed = *ParamDescription::parse(
        R"x(<?xml version="1.0"?><plugin><parameters><group name="G">)x"
        R"x(<param id="channel" name="Channel" dataType="Enumeration" range="0 (177/6 MHz),1 (189/6 MHz),10 (375/6 MHz)" />)x"
        R"x(<param id="present" name="Signal Presence" dataType="Bool" readOnly="true" />)x"
        R"x(<param id="osdLogoFmt" name="Logo Format" dataType="Enumeration" range="0,1" />)x"
        R"x(<param id="osdText" name="Text" dataType="String" readOnly="false" />)x"
        R"x(</group></parameters></plugin>)x");
    return parsed;
}

TEST(ConsoleParamCheck, AcceptsChoicesByLabelOrNumberAndShortPlainTexts)
{
    struct Case {
        const char* id;
        std::string value;
        const char* written;
    };
    const Case cases[] = {
        { "channel", "1 (189/6 MHz)", "1 (189/6 MHz)" },
        { "channel", "10", "10 (375/6 MHz)" },
        { "channel", "0", "0 (177/6 MHz)" },
        { "osdLogoFmt", "1", "1" },
        { "osdText", "", "" },
        { "osdText", "Gate 3 \xc3\xa9", "Gate 3 \xc3\xa9" }, // UTF-8 passes as bytes
        { "osdText", "\xf0\x9f\x93\xb7 \xd8\xa8\xd8\xa7\xd8\xa8", nullptr }, // right-to-left letters are text
        { "osdText", std::string(ParamCheck::kMaxTextLength, 'x'), nullptr },
    };
    for (const Case& c : cases) {
        const ParamCheck::Result result = ParamCheck::check(*description().find(c.id), c.value);
        EXPECT_TRUE(result.ok) << c.id << " = " << c.value << ": " << result.problem;
        EXPECT_EQ(result.value, c.written ? std::string(c.written) : c.value);
    }
}

TEST(ConsoleParamCheck, RefusesWhatThePluginShouldNeverSee)
{
    struct Case {
        const char* id;
        std::string value;
        const char* problem;
    };
    const Case cases[] = {
        { "present", "false", "read-only" },
        { "channel", "16", "none of the parameter's choices" },
        { "channel", "abc", "none of the parameter's choices" }, // the plug-in would read 0
        { "channel", "1 (189/6 MHz) ", "none of the parameter's choices" },
        { "channel", "01", "none of the parameter's choices" },
        { "channel", "", "none of the parameter's choices" },
        { "osdLogoFmt", "2", "none of the parameter's choices" },
        { "osdText", std::string(ParamCheck::kMaxTextLength + 1, 'x'), "longer than 255 bytes" },
        { "osdText", "line\nbreak", "control character" },
        { "osdText", "tab\there", "control character" },
        { "osdText", "del\x7f", "control character" },
        // C1 controls, characters that reorder what follows, and bytes
        // that are no UTF-8 reach the transmitter's screen as they are.
        { "osdText",
            "csi\xc2\x9b"
            "2J",
            "control character" },
        { "osdText",
            "gate\xe2\x80\xae"
            "3",
            "reorders the text" },
        { "osdText",
            "gate\xe2\x81\xa6"
            "3",
            "reorders the text" },
        { "osdText", "bad\xff", "not valid UTF-8" },
        { "osdText", "cut\xe2\x80", "not valid UTF-8" },
        { "osdText", "overlong\xc0\xaf", "not valid UTF-8" },
        { "osdText", "surrogate\xed\xa0\x80", "not valid UTF-8" },
        { "osdText", "esc\x1b[2J", "control character" },
    };
    for (const Case& c : cases) {
        const ParamCheck::Result result = ParamCheck::check(*description().find(c.id), c.value);
        EXPECT_FALSE(result.ok) << c.id << " = " << c.value;
        EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
    }
}

} // namespace
} // namespace qvhost
