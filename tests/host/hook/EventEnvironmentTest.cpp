#include "host/hook/EventEnvironment.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvhost {
namespace {

TEST(EventEnvironment, KeysBecomeNamesOfCapitalsDigitsAndUnderscores)
{
    const struct {
        const char* key;
        const char* name;
    } cases[] = {
        { "kind", "QVHOST_EVENT_KIND" },
        { "camera", "QVHOST_EVENT_CAMERA" },
        { "strengthMin", "QVHOST_EVENT_STRENGTHMIN" },
        { "rx-2", "QVHOST_EVENT_RX_2" },
        { "a b=c", "QVHOST_EVENT_A_B_C" },
        { "\xc3\xa9t\xc3\xa9", "QVHOST_EVENT___T__" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventEnvironment::name(c.key), c.name) << c.key;
}

TEST(EventEnvironment, FieldsAreAddedToTheInheritedEnvironmentWithoutStaleOnes)
{
    const nlohmann::json event = { { "kind", "signal_weak" }, { "phase", "end" }, { "camera", "466" },
        { "strength", 41 }, { "ratio", 0.25 }, { "moved", true }, { "none", nullptr }, { "where", { { "rx", 1 } } },
        { "text", std::string("a\0b", 3) } };
    const std::vector<std::string> inherited
        = { "PATH=/usr/bin", "QVHOST_EVENT_KIND=stale", "QVHOST_EVENT_OLD=1", "HOME=/root" };
    std::vector<std::string> got = EventEnvironment::variables(event, inherited);
    std::sort(got.begin(), got.end());
    const std::vector<std::string> expected = { "HOME=/root", "PATH=/usr/bin", "QVHOST_EVENT_CAMERA=466",
        "QVHOST_EVENT_KIND=signal_weak", "QVHOST_EVENT_MOVED=true", "QVHOST_EVENT_NONE=", "QVHOST_EVENT_PHASE=end",
        "QVHOST_EVENT_RATIO=0.25", "QVHOST_EVENT_STRENGTH=41", "QVHOST_EVENT_TEXT=a", "QVHOST_EVENT_WHERE={\"rx\":1}" };
    EXPECT_EQ(got, expected);
}

TEST(EventEnvironment, KeysThatNameTheSameVariableGiveItOnce)
{
    const nlohmann::json event = { { "a-b", "first" }, { "a_b", "second" } };
    const std::vector<std::string> got = EventEnvironment::variables(event, {});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "QVHOST_EVENT_A_B=first");
}

TEST(EventEnvironment, TheLineIsOneJsonObjectEvenForTextThatIsNotUtf8)
{
    const nlohmann::json event = { { "kind", "moved" }, { "cause", "channel 2\n\xff" } };
    const std::string line = EventEnvironment::line(event);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    const nlohmann::json back = nlohmann::json::parse(line);
    EXPECT_EQ(back["kind"], "moved");
    EXPECT_EQ(back["cause"], "channel 2\n\xef\xbf\xbd");
}

} // namespace
} // namespace qvhost
