#pragma once
// Slows password guessing through every door of qvhost at once (the
// console, its snapshots, ONVIF and RTSP share the credentials): failed
// logins count per client address, per user name and in all. After a few
// failures of one of them, its next try waits a growing time before it is
// even checked. An address whose last login succeeded is held back by its
// own failures only, so that guesses elsewhere, from one address or many,
// never keep the rightful user out of a session (until it fails more than a
// few times itself); every wait ends.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class LoginThrottle {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    enum class Door { console, snapshot, onvif, rtsp };
    static constexpr std::size_t kDoors = 4;
    // "console", "snapshot", "onvif", "rtsp".
    static const char* name(Door door);

    // Failures allowed without a wait (typing mistakes): per address, per
    // user name, in all.
    static constexpr int kFreeFailures = 5;
    static constexpr int kFreeUserFailures = 10;
    static constexpr int kFreeTotalFailures = 30;
    static constexpr auto kFirstDelay = std::chrono::seconds(1);
    static constexpr auto kLongestDelay = std::chrono::seconds(60);
    // What many addresses at once make everyone wait, at most.
    static constexpr auto kLongestTotalDelay = std::chrono::seconds(10);
    // A count that failed nothing for this long starts afresh.
    static constexpr auto kForgetAfter = std::chrono::minutes(15);

    explicit LoginThrottle(Now now = std::chrono::steady_clock::now);

    // How long a try from the address for the user (empty: not known) must
    // still wait before it counts (0: go on).
    std::chrono::seconds wait(const std::string& address, const std::string& user = {});
    void failed(const std::string& address, const std::string& user = {}, Door door = Door::console);
    void succeeded(const std::string& address, const std::string& user = {});

    // Failed logins through the door since the start.
    std::uint64_t failures(Door door) const;

private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point until;
        std::chrono::steady_clock::time_point last;
        bool trusted = false; // a login succeeded, few failures since
    };
    // Counts a failure: a wait once past the free ones.
    static void fail(Record& record, std::chrono::steady_clock::time_point now, int free,
        std::chrono::steady_clock::duration longest);
    static std::chrono::steady_clock::duration left(const Record& record, std::chrono::steady_clock::time_point now);
    // Drops the records long quiet, so that many addresses or names cannot
    // grow the table without end.
    void forgetOld(std::map<std::string, Record>& records, std::chrono::steady_clock::time_point now) REQUIRES(mutex_);

    const Now now_;
    mutable ite::Mutex mutex_; // guards addresses_, users_, total_, failures_
    std::map<std::string, Record> addresses_ GUARDED_BY(mutex_);
    std::map<std::string, Record> users_ GUARDED_BY(mutex_);
    Record total_ GUARDED_BY(mutex_);
    std::array<std::uint64_t, kDoors> failures_ GUARDED_BY(mutex_) {};
};

} // namespace qvhost
