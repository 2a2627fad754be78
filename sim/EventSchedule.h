#pragma once
// The timed events of the scenario applied last, waiting for their time on
// the process clock. The emulator asks for the due ones at each call of its
// OS port, so that a run's faults start and clear without a thread of their
// own, and a test's manual clock drives them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Mutex.h"
#include "sim/ScenarioEvent.h"

namespace ite::sim {

class EventSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Replaces what is pending: events in the order of their times, counted
    // from origin.
    void reset(std::vector<ScenarioEvent> events, TimePoint origin);
    // Removes and returns, in order, the events due at now.
    std::vector<ScenarioEvent> takeDue(TimePoint now);

private:
    static constexpr int64_t kNone = INT64_MAX;

    // Guards events_ and origin_.
    Mutex mutex_;
    std::deque<ScenarioEvent> events_ GUARDED_BY(mutex_);
    TimePoint origin_ GUARDED_BY(mutex_) {};
    // When the first pending event is due (nanoseconds of the steady clock),
    // so that the many calls between events take no lock.
    std::atomic<int64_t> nextDue_ { kNone };
};

} // namespace ite::sim
