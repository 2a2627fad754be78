#include "host/base/UtcTime.h"

#include <cstdio>
#include <ctime>

namespace qvhost {

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t n, int& value)
{
    if (at + n > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysSinceEpoch(int64_t year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<int64_t> UtcTime::parse(std::string_view text)
{
    int year, month, day, hour, minute, second;
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-'
        || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour)
        || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    static constexpr int kDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t at = 19;
    int64_t micros = 0;
    if (text[at] == '.') {
        const std::size_t from = ++at;
        int64_t scale = 100000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            micros += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == from)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int h, m;
        if (!digits(zone, 1, 2, h) || !digits(zone, 4, 2, m) || h > 23 || m > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '+' ? 1 : -1) * (h * 60 + m);
    } else {
        return std::nullopt;
    }
    const int64_t seconds
        = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - int64_t(offsetMinutes) * 60;
    return seconds * 1000000 + micros;
}

std::string UtcTime::format(int64_t us)
{
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(us, 1000000));
    const int millis = static_cast<int>(floorDiv(us - int64_t(seconds) * 1000000, 1000));
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

} // namespace qvhost
