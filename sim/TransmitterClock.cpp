/*
 * Keeps a settable calendar time as a single offset from the process's system clock. Setting
 * checks the requested fields, turns them into a UTC instant and stores its distance from the
 * system time; filling adds that distance to the current system time and splits the sum back into
 * fields. The class takes no lock of its own, so its callers must serialise setting and filling.
 */
#include "sim/TransmitterClock.h"

#include <ctime>

#include "platform/Clock.h"

namespace ite::sim {

namespace {

constexpr int kMillisecondsPerSecond = 1000;

bool exists(const rc::DateTime& t)
{
    static constexpr int kDays[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (t.UTCYear < 1970 || t.UTCMonth < 1 || t.UTCMonth > 12 || t.UTCDay < 1 || t.UTCHour > 23 || t.UTCMinute > 59
        || t.UTCSecond > 59 || t.UTCMillisecond >= kMillisecondsPerSecond)
        return false;
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 2100 has not. The
    // month was checked above, so the table index below stays within 0 to 11.
    const bool leap = (t.UTCYear % 4 == 0 && t.UTCYear % 100 != 0) || t.UTCYear % 400 == 0;
    const int days = t.UTCMonth == 2 && !leap ? 28 : kDays[t.UTCMonth - 1];
    return t.UTCDay <= days;
}

} // namespace

bool TransmitterClock::set(const rc::DateTime& dateTime, bool withMillisecond)
{
    rc::DateTime t = dateTime;
    // Cleared before the check, so whatever an unsent millisecond field holds cannot get the
    // request refused.
    if (!withMillisecond)
        t.UTCMillisecond = 0;
    if (!exists(t))
        return false;
    std::tm broken {};
    broken.tm_year = t.UTCYear - 1900;
    broken.tm_mon = t.UTCMonth - 1;
    broken.tm_mday = t.UTCDay;
    broken.tm_hour = t.UTCHour;
    broken.tm_min = t.UTCMinute;
    broken.tm_sec = t.UTCSecond;
    // timegm reads the fields as UTC, whatever time zone the process runs in.
    const auto wanted
        = std::chrono::system_clock::from_time_t(timegm(&broken)) + std::chrono::milliseconds(t.UTCMillisecond);
    // Set to 12:00:00 while the system says 11:00:00, the offset is one hour; five seconds later
    // fill reports 12:00:05.
    offset_ = wanted - Clock::get().systemNow();
    return true;
}

void TransmitterClock::fill(rc::DateTime& dateTime) const
{
    const auto now = Clock::get().systemNow() + offset_;
    // Rounds down rather than towards zero, so the millisecond remainder stays within 0 to 999
    // even before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm broken {};
    gmtime_r(&time, &broken);
    dateTime.UTCYear = static_cast<uint16_t>(broken.tm_year + 1900);
    dateTime.UTCMonth = static_cast<uint8_t>(broken.tm_mon + 1);
    dateTime.UTCDay = static_cast<uint8_t>(broken.tm_mday);
    dateTime.UTCHour = static_cast<uint8_t>(broken.tm_hour);
    dateTime.UTCMinute = static_cast<uint8_t>(broken.tm_min);
    dateTime.UTCSecond = static_cast<uint8_t>(broken.tm_sec);
    dateTime.UTCMillisecond
        = static_cast<uint16_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count());
}

} // namespace ite::sim
