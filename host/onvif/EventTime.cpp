#include "host/onvif/EventTime.h"

#include <cctype>
#include <cmath>
#include <ctime>

namespace qvhost {

namespace {

// The digits at text[at], advancing at; nothing without any.
std::optional<long long> digits(std::string_view text, std::size_t& at, std::size_t most = 18)
{
    const std::size_t from = at;
    long long value = 0;
    while (at < text.size() && at - from < most && std::isdigit(static_cast<unsigned char>(text[at])))
        value = value * 10 + (text[at++] - '0');
    if (at == from)
        return std::nullopt;
    return value;
}

bool take(std::string_view text, std::size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

std::optional<std::chrono::milliseconds> EventTime::duration(std::string_view text)
{
    std::size_t at = 0;
    if (!take(text, at, 'P'))
        return std::nullopt;
    bool time = false;
    bool any = false;
    double seconds = 0;
    while (at < text.size()) {
        if (!time && take(text, at, 'T')) {
            time = true;
            if (at == text.size())
                return std::nullopt;
            continue;
        }
        const std::optional<long long> whole = digits(text, at, 12);
        if (!whole)
            return std::nullopt;
        double value = static_cast<double>(*whole);
        if (take(text, at, '.')) {
            const std::size_t from = at;
            const std::optional<long long> fraction = digits(text, at, 9);
            if (!fraction)
                return std::nullopt;
            value += static_cast<double>(*fraction) / std::pow(10.0, static_cast<double>(at - from));
        }
        if (at >= text.size())
            return std::nullopt;
        const char unit = text[at++];
        const bool fractional = value != std::floor(value);
        if (fractional && !(time && unit == 'S'))
            return std::nullopt;
        if (!time && unit == 'Y')
            seconds += value * 365 * 86400;
        else if (!time && unit == 'M')
            seconds += value * 30 * 86400;
        else if (!time && unit == 'D')
            seconds += value * 86400;
        else if (time && unit == 'H')
            seconds += value * 3600;
        else if (time && unit == 'M')
            seconds += value * 60;
        else if (time && unit == 'S')
            seconds += value;
        else
            return std::nullopt;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

std::optional<EventTime::Clock::time_point> EventTime::dateTime(std::string_view text)
{
    std::size_t at = 0;
    std::tm t {};
    const auto year = digits(text, at, 4);
    if (!year || at != 4 || !take(text, at, '-'))
        return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !take(text, at, '-'))
        return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !take(text, at, 'T'))
        return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !take(text, at, ':'))
        return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !take(text, at, ':'))
        return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 24 || *minute > 59 || *second > 60)
        return std::nullopt;
    long long millis = 0;
    if (take(text, at, '.')) {
        const std::size_t from = at;
        const auto fraction = digits(text, at, 9);
        if (!fraction)
            return std::nullopt;
        millis = static_cast<long long>(
            std::llround(static_cast<double>(*fraction) * 1000 / std::pow(10.0, static_cast<double>(at - from))));
    }
    long long offset = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        const auto h = digits(text, at, 2);
        if (!h || !take(text, at, ':'))
            return std::nullopt;
        const auto m = digits(text, at, 2);
        if (!m || *h > 14 || *m > 59)
            return std::nullopt;
        offset = sign * (*h * 3600 + *m * 60);
    } else {
        take(text, at, 'Z');
    }
    if (at != text.size())
        return std::nullopt;
    t.tm_year = static_cast<int>(*year) - 1900;
    t.tm_mon = static_cast<int>(*month) - 1;
    t.tm_mday = static_cast<int>(*day);
    t.tm_hour = static_cast<int>(*hour);
    t.tm_min = static_cast<int>(*minute);
    t.tm_sec = static_cast<int>(*second);
    const std::time_t utc = ::timegm(&t);
    return Clock::from_time_t(utc - offset) + std::chrono::milliseconds(millis);
}

std::optional<EventTime::Clock::time_point> EventTime::absoluteOrRelative(std::string_view text, Clock::time_point now)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == 'P') {
        const auto d = duration(text);
        if (!d)
            return std::nullopt;
        return now + std::chrono::duration_cast<Clock::duration>(*d);
    }
    return dateTime(text);
}

std::string EventTime::format(Clock::time_point time)
{
    const std::time_t t = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string EventTime::formatDuration(std::chrono::milliseconds duration)
{
    return "PT" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + "S";
}

} // namespace qvhost
