#pragma once
// The date and time an emulated transmitter keeps: the process's system clock
// (ite::Clock, so tests drive it) shifted by whatever a set-date-and-time
// request told it, so the time it reports goes on running from what was set.

#include <chrono>

#include "rc/SystemRecords.h"

namespace ite::sim {

class TransmitterClock {
public:
    // Takes the UTC fields of a request (the millisecond counts only where
    // given); false, changing nothing, for a date or time that does not exist.
    bool set(const rc::DateTime& dateTime, bool withMillisecond);
    // Writes the transmitter's time now into the UTC fields, the millisecond
    // included; the zone, country and other fields stay as they are.
    void fill(rc::DateTime& dateTime) const;

private:
    std::chrono::system_clock::duration offset_ {};
};

} // namespace ite::sim
