/*
 * Keeps pending events in a queue and hands out those that are due. The list must arrive sorted by
 * time, because only its front is examined.
 */
#include "sim/EventSchedule.h"

#include "platform/MutexLocker.h"

namespace ite::sim {

void EventSchedule::reset(std::vector<ScenarioEvent> events, TimePoint origin)
{
    MutexLocker lock(mutex_);
    events_.assign(events.begin(), events.end());
    origin_ = origin;
    nextDue_.store(events_.empty() ? kNone : (origin_ + events_.front().at).time_since_epoch().count());
}

std::vector<ScenarioEvent> EventSchedule::takeDue(TimePoint now)
{
    std::vector<ScenarioEvent> due;
    if (now.time_since_epoch().count() < nextDue_.load())
        return due;
    MutexLocker lock(mutex_);
    // An event due exactly now is taken: with events at 1 s and 2 s, a call at 2 s returns both.
    while (!events_.empty() && origin_ + events_.front().at <= now) {
        due.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    nextDue_.store(events_.empty() ? kNone : (origin_ + events_.front().at).time_since_epoch().count());
    return due;
}

} // namespace ite::sim
