#pragma once
// Times as the HTTP interfaces take and give them: RFC 3339 texts
// ("2026-12-25T14:05:00Z", "2026-12-25T15:05:00.250+01:00") and
// microseconds since the Unix epoch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvhost {

class UtcTime {
public:
    // Nothing for a text that is not a whole RFC 3339 date and time with a
    // zone ("Z" or an offset); fractions past microseconds are dropped.
    static std::optional<int64_t> parse(std::string_view text);
    // In UTC, to the millisecond: "2026-12-25T14:05:00.250Z".
    static std::string format(int64_t us);
};

} // namespace qvhost
