#pragma once
// Slows password guessing: after a few failed logins from one client
// address, that address waits a growing time before its next try is even
// checked. Other addresses are not affected, so the rightful user is not
// locked out by someone else's guesses.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class LoginThrottle {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // Failures allowed without a wait (typing mistakes).
    static constexpr int kFreeFailures = 5;
    static constexpr auto kFirstDelay = std::chrono::seconds(1);
    static constexpr auto kLongestDelay = std::chrono::seconds(60);
    // An address that failed nothing for this long starts afresh.
    static constexpr auto kForgetAfter = std::chrono::minutes(15);

    explicit LoginThrottle(Now now = std::chrono::steady_clock::now);

    // How long the address must still wait before a try counts (0: go on).
    std::chrono::seconds wait(const std::string& address);
    void failed(const std::string& address);
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point until;
        std::chrono::steady_clock::time_point last;
    };
    // Drops the records of addresses long quiet, so that many addresses
    // cannot grow the table without end.
    void forgetOld(std::chrono::steady_clock::time_point now) REQUIRES(mutex_);

    const Now now_;
    ite::Mutex mutex_; // guards records_
    std::map<std::string, Record> records_ GUARDED_BY(mutex_);
};

} // namespace qvhost
