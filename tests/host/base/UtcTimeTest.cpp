// RFC 3339 times as the HTTP interfaces take them: whole texts with a zone,
// real dates only, fractions to the microsecond; and back, in UTC.

#include <gtest/gtest.h>

#include "host/base/UtcTime.h"

namespace {

using qvhost::UtcTime;

struct TimeCase {
    const char* text;
    std::optional<int64_t> us;
};

const TimeCase kTimes[] = {
    { "1970-01-01T00:00:00Z", 0 },
    { "2026-12-25T14:05:00Z", 1798207500ll * 1000000 },
    { "2026-12-25T15:05:00.25+01:00", 1798207500ll * 1000000 + 250000 },
    { "2026-12-25T14:05:00.1234567Z", 1798207500ll * 1000000 + 123456 },
    { "2024-02-29T00:00:00Z", 1709164800ll * 1000000 },
    { "1969-12-31T23:59:59Z", -1000000 },
    { "2025-02-29T00:00:00Z", std::nullopt },
    { "2026-13-01T00:00:00Z", std::nullopt },
    { "2026-12-25T24:00:00Z", std::nullopt },
    { "2026-12-25T14:05:00", std::nullopt },
    { "2026-12-25 14:05:00Z", std::nullopt },
    { "2026-12-25T14:05:00.Z", std::nullopt },
    { "2026-12-25T14:05:00Zjunk", std::nullopt },
    { "2026-12-25T14:05:00+1:00", std::nullopt },
    { "NaN", std::nullopt },
    { "", std::nullopt },
    { "+2026-12-25T14:05:00Z", std::nullopt },
};

TEST(UtcTime, ParsesWholeRfc3339TimesOnly)
{
    for (const TimeCase& row : kTimes)
        EXPECT_EQ(UtcTime::parse(row.text), row.us) << row.text;
}

TEST(UtcTime, FormatsInUtcToTheMillisecond)
{
    EXPECT_EQ(UtcTime::format(1798207500ll * 1000000 + 250999), "2026-12-25T14:05:00.250Z");
    EXPECT_EQ(UtcTime::format(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(UtcTime::parse(UtcTime::format(1798207512345000)), 1798207512345000);
}

} // namespace
