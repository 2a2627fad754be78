// The parameter description the host reads: the one-line template, and the
// finished text as an XML document of four groups and 26 parameters.

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "camera/AdvancedSettings.h"
#include "camera/ParameterDescription.h"

namespace {

using ite::AdvancedSettings;

// Ten entries of 13 characters, six of 14 and 15 commas make 229 characters, the length the
// finished-text test counts on: relabelling a channel changes that sum too.
constexpr const char* kChannels = "0 (177/6 MHz),1 (189/6 MHz),2 (201/6 MHz),3 (213/6 MHz),4 (225/6 MHz),"
                                  "5 (237/6 MHz),6 (249/6 MHz),7 (261/6 MHz),8 (273/6 MHz),9 (363/6 MHz),"
                                  "10 (375/6 MHz),11 (387/6 MHz),12 (399/6 MHz),13 (411/6 MHz),14 (423/6 MHz),"
                                  "15 (473/6 MHz)";
// Shared by the five position parameters of the OSD group, so one character more here makes the
// finished text five longer.
constexpr const char* kPositions
    = "0 None,1 Left-Top,2 Left-Center,3 Left-Down,4 Right-Top,5 Right-Center,6 Right-Down";

TEST(ParameterDescription, TemplateIsOneLineOf2479Bytes)
{
    const std::string text = ite::descriptionTemplate();
    // The finished-text test starts its sum from this size, so both change together.
    EXPECT_EQ(text.size(), 2479u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix check. The adjacent literals join without a separator, so the spaces at their ends
    // are part of the expected text.
    EXPECT_EQ(text.rfind(R"(<?xml version="1.0"?> <plugin name = "IT930X" version = "1" )"
                         R"(unique_id = "11761fbb-04f4-40c8-8213-52d9367676c6"> <parameters><group name="Signal"> )"
                         R"(<param id="{channel}" name="Channel" dataType="Enumeration" range="{chEnum}" /> )",
                  0),
        0u);
    EXPECT_NE(text.find(R"( <param id="{present}" name="Signal Presence" dataType="Bool" readOnly="true" /> )"),
        std::string::npos);
    // Spans the group boundary, so it also pins that the receiver's group follows the signal's
    // directly.
    EXPECT_NE(text.find(R"(range="0,100" /> </group> <group name="Receiver"> <param id="{rxID}")"), std::string::npos);
    EXPECT_NE(text.find(R"( <param id="{osdText}" name="Text" dataType="String" readOnly="false" /> </group> )"
                        R"(</parameters> </plugin>)"),
        std::string::npos);
}

TEST(ParameterDescription, FinishedTextHasEveryPlaceholderFilledIn)
{
    const char* text = AdvancedSettings::getDescriptionXML();
    // 2479 bytes, less the two braces of each of the 26 ids, plus what the
    // label lists add over their placeholders: channels 229 - 8, positions
    // five times 83 - 14, date formats 23 - 13, time formats 13 - 13.
    EXPECT_EQ(std::strlen(text), 2479u - 52 + 221 + 5 * 69 + 10 + 0);
    // The sum above worked out: 2479 - 52 = 2427, + 221 = 2648, + 345 = 2993, + 10 = 3003.
    EXPECT_EQ(std::strlen(text), 3003u);
    EXPECT_EQ(std::strchr(text, '{'), nullptr);
    EXPECT_EQ(std::strchr(text, '}'), nullptr);
    // Kept: the same text at the same place on every call.
    EXPECT_EQ(AdvancedSettings::getDescriptionXML(), text);
}

TEST(ParameterDescription, ParsesAsFourGroupsOfTwentySixParameters)
{
    // Owns the nodes and the strings their attributes return, so it has to outlive the loops
    // below. load_string parses a copy and leaves the shared text untouched.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(AdvancedSettings::getDescriptionXML()));
    // A missing element gives a null node whose attributes read as empty strings, so a wrong root
    // fails the comparisons below instead of crashing.
    const pugi::xml_node plugin = document.child("plugin");
    EXPECT_STREQ(plugin.attribute("name").value(), "IT930X");
    EXPECT_STREQ(plugin.attribute("version").value(), "1");
    EXPECT_STREQ(plugin.attribute("unique_id").value(), "11761fbb-04f4-40c8-8213-52d9367676c6");

    // Absent attributes as null.
    struct Param {
        const char* group;
        const char* id;
        const char* name;
        const char* type;
        // Kept as text, not as a bool, because absent, "true" and "false" are three different
        // cases; only osdText has "false".
        const char* readOnly;
        const char* range;
    };
    // Rows stand in document order, since the loop matches them by position and not by id. A new
    // parameter needs its row at the right place, and the count and the lengths adjusted.
    const Param expected[] = {
        { "Signal", "channel", "Channel", "Enumeration", nullptr, kChannels },
        { "Signal", "present", "Signal Presence", "Bool", "true", nullptr },
        { "Signal", "strength", "Signal Strength", "Number", "true", "0,100" },
        { "Signal", "quality", "Signal Quality", "Number", "true", "0,100" },
        { "Receiver", "rxID", "Receiver ID", "Number", "true", "0,255" },
        { "Receiver", "rxCompany", "Company", "String", "true", nullptr },
        { "Receiver", "rxModel", "Model", "String", "true", nullptr },
        { "Receiver", "rxDriverVer", "Driver Version", "String", "true", nullptr },
        { "Receiver", "rxAPIVer", "API Version", "String", "true", nullptr },
        { "Receiver", "rxFWVer", "Firmware Version", "String", "true", nullptr },
        { "Camera", "txID", "Camera ID", "Number", "true", "0,65535" },
        { "Camera", "txHwID", "Camera HWID", "String", "true", nullptr },
        { "Camera", "txCompany", "Company", "String", "true", nullptr },
        { "Camera", "txModel", "Model", "String", "true", nullptr },
        { "Camera", "txSerial", "Serial Number", "String", "true", nullptr },
        { "Camera", "txFWVer", "Firmware Version", "String", "true", nullptr },
        { "OSD", "osdDatePos", "Date Position", "Enumeration", nullptr, kPositions },
        { "OSD", "osdDateFmt", "Date Format", "Enumeration", nullptr, "0 D/M/Y,1 M/D/Y,2 Y/M/D" },
        { "OSD", "osdTimePos", "Time Position", "Enumeration", nullptr, kPositions },
        { "OSD", "osdTimeFmt", "Time Format", "Enumeration", nullptr, "0 AM/PM,1 24H" },
        { "OSD", "osdLogoPos", "Logo Position", "Enumeration", nullptr, kPositions },
        { "OSD", "osdLogoFmt", "Logo Format", "Enumeration", nullptr, "0,1" },
        { "OSD", "osdInfoPos", "Info Position", "Enumeration", nullptr, kPositions },
        { "OSD", "osdInfoFmt", "Info Format", "Enumeration", nullptr, "0,1" },
        { "OSD", "osdTextPos", "Text Position", "Enumeration", nullptr, kPositions },
        { "OSD", "osdText", "Text", "String", "false", nullptr },
    };

    std::vector<std::string> groups;
    // Runs on across the groups without a reset: Signal takes rows 0 to 3, Receiver 4 to 9, Camera
    // 10 to 15 and OSD 16 to 25.
    std::size_t i = 0;
    for (const pugi::xml_node group : plugin.child("parameters").children()) {
        EXPECT_STREQ(group.name(), "group");
        groups.emplace_back(group.attribute("name").value());
        for (const pugi::xml_node param : group.children()) {
            // Ends the test at a 27th parameter, before the row lookup would read past the table.
            ASSERT_LT(i, std::size(expected));
            const Param& p = expected[i++];
            SCOPED_TRACE(p.id);
            EXPECT_STREQ(param.name(), "param");
            EXPECT_EQ(groups.back(), p.group);
            EXPECT_STREQ(param.attribute("id").value(), p.id);
            EXPECT_STREQ(param.attribute("name").value(), p.name);
            EXPECT_STREQ(param.attribute("dataType").value(), p.type);
            // as_string(nullptr) keeps an absent attribute apart from an empty one, which value()
            // would not. EXPECT_STREQ takes two nulls as equal and a null as different from any
            // string.
            EXPECT_STREQ(param.attribute("readOnly").as_string(nullptr), p.readOnly);
            EXPECT_STREQ(param.attribute("range").as_string(nullptr), p.range);
        }
    }
    // Catches missing parameters, including a document without a parameters element, where the
    // loop never runs.
    EXPECT_EQ(i, 26u);
    EXPECT_EQ(groups, (std::vector<std::string> { "Signal", "Receiver", "Camera", "OSD" }));
}

// Run as the only test of its process: the threads make the first calls.
TEST(DescriptionConcurrency, FirstCallsFromManyThreadsGetOneText)
{
    // Sized before the threads start, so the references they hold stay valid; each thread writes
    // only its own element, which needs no lock.
    std::vector<const char*> seen(8);
    {
        // Leaving this block destroys the jthreads, which joins them, so every result is written
        // before it is read below.
        std::vector<std::jthread> threads;
        for (auto& result : seen)
            threads.emplace_back([&result] { result = AdvancedSettings::getDescriptionXML(); });
    }
    for (const char* text : seen) {
        // Compares addresses, not characters: equal copies made by different threads would fail.
        EXPECT_EQ(text, seen.front());
    }
    EXPECT_EQ(std::strlen(seen.front()), 3003u);
}

} // namespace
