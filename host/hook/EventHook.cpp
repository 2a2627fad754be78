#include "host/hook/EventHook.h"

#include <cstdio>

#include "host/hook/ChildProcess.h"
#include "host/hook/EventEnvironment.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

void printLine(const std::string& line)
{
    std::printf("qvhost: on-event: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string eventName(const nlohmann::json& event)
{
    const auto field = [&](const char* key) {
        const auto found = event.find(key);
        return found != event.end() && found->is_string() ? found->get<std::string>() : std::string("?");
    };
    return field("kind") + " " + field("phase") + " of camera " + field("camera");
}

} // namespace

EventHook::EventHook(EventCommand command, Limits limits, Log log, std::vector<std::string> environment)
    : command_(std::move(command))
    , limits_(limits)
    , log_(log ? std::move(log) : Log(printLine))
    , environment_(environment.empty() ? EventEnvironment::current() : std::move(environment))
{
    for (std::size_t i = 0; i < std::max<std::size_t>(limits_.running, 1); ++i)
        threads_.emplace_back([this] { work(); });
}

EventHook::~EventHook()
{
    unsigned long long left = 0;
    {
        ite::MutexLocker lock(mutex_);
        stopping_ = true;
        left = queue_.size();
        counts_.dropped += left;
        queue_.clear();
        wake_.notifyAll();
    }
    if (left > 0)
        log_(std::to_string(left) + " event(s) not run: qvhost is stopping");
    for (std::thread& thread : threads_)
        thread.join();
    const Counts counts = this->counts();
    if (counts.posted > 0)
        log_(std::to_string(counts.posted) + " event(s): " + std::to_string(counts.succeeded) + " run, "
            + std::to_string(counts.failed) + " failed, " + std::to_string(counts.timedOut) + " timed out, "
            + std::to_string(counts.dropped) + " dropped");
}

void EventHook::post(const nlohmann::json& event)
{
    if (!event.is_object())
        return;
    bool noteDrop = false;
    {
        ite::MutexLocker lock(mutex_);
        if (stopping_)
            return;
        ++counts_.posted;
        if (queue_.size() >= limits_.queued) {
            ++counts_.dropped;
            noteDrop = !dropNoted_;
            dropNoted_ = true;
        } else {
            queue_.push_back(event);
            wake_.notifyOne();
        }
    }
    // Told once for the run; the count goes on.
    if (noteDrop)
        log_("too many events at once: " + eventName(event) + " dropped (" + std::to_string(limits_.running)
            + " running, " + std::to_string(limits_.queued) + " waiting); further drops are only counted");
}

EventHook::Counts EventHook::counts() const
{
    ite::MutexLocker lock(mutex_);
    return counts_;
}

bool EventHook::waitIdle(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ite::MutexLocker lock(mutex_);
    while (!queue_.empty() || busy_ > 0) {
        if (idle_.waitUntil(mutex_, deadline) == std::cv_status::timeout
            && std::chrono::steady_clock::now() >= deadline)
            return queue_.empty() && busy_ == 0;
    }
    return true;
}

void EventHook::work()
{
    for (;;) {
        nlohmann::json event;
        {
            ite::MutexLocker lock(mutex_);
            while (queue_.empty() && !stopping_)
                wake_.waitFor(mutex_, std::chrono::seconds(60));
            if (queue_.empty())
                return;
            event = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        const ChildProcess::Outcome outcome = ChildProcess::run(command_.program(), command_.argv(),
            EventEnvironment::variables(event, environment_), EventEnvironment::line(event), limits_.time);
        {
            ite::MutexLocker lock(mutex_);
            if (outcome.succeeded())
                ++counts_.succeeded;
            else if (outcome.ending == ChildProcess::Outcome::Ending::TimedOut)
                ++counts_.timedOut;
            else
                ++counts_.failed;
        }
        report(outcome.succeeded(), eventName(event) + ": " + outcome.describe(limits_.time));
        {
            ite::MutexLocker lock(mutex_);
            --busy_;
            idle_.notifyAll();
        }
    }
}

void EventHook::report(bool succeeded, const std::string& how)
{
    std::string line;
    {
        ite::MutexLocker lock(mutex_);
        if (succeeded) {
            if (failing_)
                line = command_.program() + " succeeds again, after " + std::to_string(failuresInRow_)
                    + " failed run(s)";
            failing_ = false;
            failuresInRow_ = 0;
        } else {
            ++failuresInRow_;
            if (!failing_)
                line = command_.program() + " failed for " + how
                    + "; further failures are only counted until it"
                      " succeeds again";
            failing_ = true;
        }
    }
    if (!line.empty())
        log_(line);
}

} // namespace qvhost
