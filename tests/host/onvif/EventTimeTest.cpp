#include <gtest/gtest.h>

#include "host/onvif/EventTime.h"

namespace {

using namespace std::chrono_literals;
using qvhost::EventTime;

TEST(EventTime, DurationsAsClientsSendThem)
{
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> expected;
    };
    const Case cases[] = {
        { "PT1M", 60s },
        { "PT60S", 60s },
        { "PT0.5S", 500ms },
        { "PT2M30S", 150s },
        { "PT1H", 3600s },
        { "P1DT2H", 26h },
        { "P1Y", 365 * 24h },
        { "P1M", 30 * 24h }, // months before T, minutes after
        { "PT0S", 0ms },
        { "", std::nullopt },
        { "P", std::nullopt },
        { "PT", std::nullopt },
        { "-PT5S", std::nullopt },
        { "PT5", std::nullopt },
        { "PT1.5M", std::nullopt },
        { "5S", std::nullopt },
        { "PT5S ", std::nullopt },
        { "PT1H1D", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventTime::duration(c.text), c.expected) << "'" << c.text << "'";
}

TEST(EventTime, DateTimesAndRelativeTimes)
{
    const auto base = EventTime::Clock::from_time_t(1'798'963'200); // 2027-01-03T08:00:00Z
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> after; // from base
    };
    const Case cases[] = {
        { "2027-01-03T08:00:00Z", 0ms },
        { "2027-01-03T08:00:00", 0ms },
        { "2027-01-03T08:00:00.250Z", 250ms },
        { "2027-01-03T10:00:00+02:00", 0ms },
        { "2027-01-03T07:30:00-00:30", 0ms },
        { "PT10S", 10s },
        { " PT1M ", 60s },
        { "2027-13-03T08:00:00Z", std::nullopt },
        { "2027-01-03 08:00:00Z", std::nullopt },
        { "2027-01-03T08:00Z", std::nullopt },
        { "tomorrow", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        const auto parsed = EventTime::absoluteOrRelative(c.text, base);
        ASSERT_EQ(parsed.has_value(), c.after.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed - base, *c.after) << c.text;
        }
    }
    EXPECT_EQ(EventTime::format(base + 999ms), "2027-01-03T08:00:00Z");
    EXPECT_EQ(EventTime::formatDuration(60s), "PT60S");
}

} // namespace
