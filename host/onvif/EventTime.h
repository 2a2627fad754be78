#pragma once
// The XML Schema times of the event service: durations (Timeout,
// relative termination times) and UTC date-times (absolute termination
// times, the messages' UtcTime).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qvhost {

class EventTime {
public:
    using Clock = std::chrono::system_clock;

    // "PT1M", "PT0.5S", "P1DT2H"; years and months count 365 and 30 days.
    // Nothing for a negative or malformed duration.
    static std::optional<std::chrono::milliseconds> duration(std::string_view text);
    // "2027-01-03T09:38:03Z", with a fraction and an offset allowed; a time
    // without a zone is taken as UTC.
    static std::optional<Clock::time_point> dateTime(std::string_view text);
    // Either form, a duration counted from now (WS-BaseNotification's
    // AbsoluteOrRelativeTimeType).
    static std::optional<Clock::time_point> absoluteOrRelative(std::string_view text, Clock::time_point now);

    // "2027-01-03T09:38:03Z", whole seconds.
    static std::string format(Clock::time_point time);
    // "PT60S", whole seconds.
    static std::string formatDuration(std::chrono::milliseconds duration);
};

} // namespace qvhost
