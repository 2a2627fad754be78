#include <gtest/gtest.h>

#include "host/session/ParamDescription.h"

namespace {

using qvhost::ParamDescription;

// The shape a camera's description has: one line, groups of params.
constexpr const char* kDescription
    = "<?xml version=\"1.0\"?> <plugin name = \"IT930X\" version = \"1\" unique_id = \"x\"> <parameters>"
      "<group name=\"Signal\"> <param id=\"channel\" name=\"Channel\" dataType=\"Enumeration\" "
      "range=\"0 (177/6 MHz),1 (189/6 MHz),2 (201/6 MHz)\" /> <param id=\"present\" name=\"Signal Presence\" "
      "dataType=\"Bool\" readOnly=\"true\" /> <param id=\"strength\" name=\"Signal Strength\" dataType=\"Number\" "
      "readOnly=\"true\" range=\"0,100\" /> </group> <group name=\"OSD\"> <param id=\"osdText\" name=\"Text\" "
      "dataType=\"String\" readOnly=\"false\" /> </group> </parameters> </plugin>";

TEST(ParamDescription, GroupsParamsAndTheirAttributesAreRead)
{
    const auto description = ParamDescription::parse(kDescription);
    ASSERT_TRUE(description);
    ASSERT_EQ(description->groups().size(), 2u);
    EXPECT_EQ(description->groups()[0].name, "Signal");
    EXPECT_EQ(description->groups()[1].name, "OSD");
    ASSERT_EQ(description->groups()[0].params.size(), 3u);

    const auto* channel = description->find("channel");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->name, "Channel");
    EXPECT_EQ(channel->dataType, "Enumeration");
    EXPECT_FALSE(channel->readOnly);
    EXPECT_EQ(channel->rangeItems(), (std::vector<std::string> { "0 (177/6 MHz)", "1 (189/6 MHz)", "2 (201/6 MHz)" }));

    const auto* strength = description->find("strength");
    ASSERT_NE(strength, nullptr);
    EXPECT_TRUE(strength->readOnly);
    EXPECT_EQ(strength->rangeItems(), (std::vector<std::string> { "0", "100" }));

    const auto* text = description->find("osdText");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->readOnly);
    EXPECT_TRUE(text->rangeItems().empty());
    EXPECT_EQ(description->find("nothing"), nullptr);
}

TEST(ParamDescription, ATextThatIsNotTheDescriptionIsRefused)
{
    for (const char* text : { "", "<plugin><parameters><group name=\"x\">", "<other/>", "group name=\"Signal\"" }) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParamDescription::parse(text, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(ParamDescription::parse(nullptr));
}

} // namespace
