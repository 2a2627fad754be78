#include "host/rtsp/ReplayRange.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qvhost {

namespace {

bool digits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

int number(std::string_view text)
{
    int n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

} // namespace

std::optional<int64_t> ReplayRange::clockTime(std::string_view text)
{
    // YYYYMMDDThhmmss[.fraction]Z
    if (text.size() < 16 || text.back() != 'Z' || text[8] != 'T')
        return std::nullopt;
    const std::string_view date = text.substr(0, 8);
    const std::string_view time = text.substr(9, 6);
    std::string_view fraction = text.substr(15, text.size() - 16);
    if (!digits(date) || !digits(time))
        return std::nullopt;
    int64_t fractionUs = 0;
    if (!fraction.empty()) {
        if (fraction.front() != '.' || fraction.size() < 2 || fraction.size() > 10 || !digits(fraction.substr(1)))
            return std::nullopt;
        std::string six(fraction.substr(1, 6));
        six.resize(6, '0');
        fractionUs = number(six);
    }
    std::tm tm {};
    tm.tm_year = number(date.substr(0, 4)) - 1900;
    tm.tm_mon = number(date.substr(4, 2)) - 1;
    tm.tm_mday = number(date.substr(6, 2));
    tm.tm_hour = number(time.substr(0, 2));
    tm.tm_min = number(time.substr(2, 2));
    tm.tm_sec = number(time.substr(4, 2));
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59
        || tm.tm_sec > 60)
        return std::nullopt;
    std::tm normal = tm;
    const std::time_t seconds = ::timegm(&normal);
    // A day the month does not have comes back as another date.
    if (normal.tm_mday != tm.tm_mday || normal.tm_mon != tm.tm_mon)
        return std::nullopt;
    return int64_t(seconds) * 1000000 + fractionUs;
}

std::optional<int64_t> ReplayRange::nptTime(std::string_view text)
{
    if (text.empty() || text.size() > 24 || text == "now")
        return std::nullopt;
    for (const char c : text)
        if ((c < '0' || c > '9') && c != '.')
            return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(seconds))
        return std::nullopt;
    return int64_t(std::llround(seconds * 1e6));
}

std::optional<ReplayRange::Times> ReplayRange::parse(std::string_view header, int64_t nowUs, std::string& why)
{
    Times times;
    std::string_view value;
    if (header.starts_with("clock=")) {
        value = header.substr(6);
    } else if (header.starts_with("npt=")) {
        times.clock = false;
        value = header.substr(4);
    } else {
        why = "the range is neither clock= nor npt=";
        return std::nullopt;
    }
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) {
        why = "the range has no '-'";
        return std::nullopt;
    }
    const std::string_view first = value.substr(0, dash);
    const std::string_view second = value.substr(dash + 1);
    const auto read = [&](std::string_view text) { return times.clock ? clockTime(text) : nptTime(text); };
    const auto start = read(first);
    if (!start) {
        why = "the range's start is not a time";
        return std::nullopt;
    }
    times.startUs = *start;
    if (!second.empty()) {
        const auto end = read(second);
        if (!end) {
            why = "the range's end is not a time";
            return std::nullopt;
        }
        times.endUs = *end;
    }
    if (times.clock) {
        for (const int64_t t : { times.startUs, times.endUs.value_or(times.startUs) }) {
            if (t < 0) {
                why = "the range is before 1970";
                return std::nullopt;
            }
            if (t > nowUs + kMaxAheadUs) {
                why = "the range is more than a year ahead of the host's clock";
                return std::nullopt;
            }
        }
    }
    if (times.endUs && *times.endUs <= times.startUs) {
        why = "the range's end is not after its start";
        return std::nullopt;
    }
    return times;
}

std::string ReplayRange::format(int64_t us)
{
    const std::time_t seconds = std::time_t(us / 1000000);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
        utc.tm_hour, utc.tm_min, utc.tm_sec, int(us % 1000000 / 1000));
    return text;
}

} // namespace qvhost
