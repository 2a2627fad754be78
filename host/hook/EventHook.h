#pragma once
// Runs the site's command for each event it is given: a few at once on
// threads of its own, each run within a time limit. post() only queues, so
// whoever reports an event (the streaming threads among them) never waits
// for the command; a full queue drops the event and counts it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hook/EventCommand.h"
#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class EventHook {
public:
    struct Limits {
        // Commands running at once.
        std::size_t running = 4;
        // Events waiting for a free run beyond those.
        std::size_t queued = 32;
        std::chrono::milliseconds time { 10000 };
    };
    struct Counts {
        unsigned long long posted = 0;
        unsigned long long succeeded = 0;
        // Ended with another exit status or a signal, or did not start.
        unsigned long long failed = 0;
        unsigned long long timedOut = 0;
        unsigned long long dropped = 0;
    };
    // Where its lines go (one line each, without the newline); by default
    // standard output, prefixed "qvhost: on-event: ".
    using Log = std::function<void(const std::string&)>;

    // command: resolved (EventCommand::resolve). environment: what every run
    // inherits besides the event's variables (by default the process's own).
    EventHook(EventCommand command, Limits limits, Log log = {}, std::vector<std::string> environment = {});
    // Drops what still waits (counted), lets the running commands end within
    // their limit, and joins the threads.
    ~EventHook();
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;

    // Queues one event (a JSON object; anything else is ignored).
    void post(const nlohmann::json& event) EXCLUDES(mutex_);

    Counts counts() const EXCLUDES(mutex_);
    // Waits until every posted event has run or been dropped, up to timeout;
    // true when it has.
    bool waitIdle(std::chrono::milliseconds timeout) EXCLUDES(mutex_);

private:
    void work() EXCLUDES(mutex_);
    void report(bool succeeded, const std::string& how) EXCLUDES(mutex_);

    const EventCommand command_;
    const Limits limits_;
    const Log log_;
    const std::vector<std::string> environment_;

    mutable ite::Mutex mutex_; // guards queue_, busy_, stopping_, counts_, failing_, failuresInRow_, dropNoted_
    ite::ConditionVariable wake_;
    ite::ConditionVariable idle_;
    std::deque<nlohmann::json> queue_ GUARDED_BY(mutex_);
    std::size_t busy_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    Counts counts_ GUARDED_BY(mutex_);
    // A failing command is told once, until it succeeds again.
    bool failing_ GUARDED_BY(mutex_) = false;
    unsigned long long failuresInRow_ GUARDED_BY(mutex_) = 0;
    bool dropNoted_ GUARDED_BY(mutex_) = false;
    std::vector<std::thread> threads_;
};

} // namespace qvhost
