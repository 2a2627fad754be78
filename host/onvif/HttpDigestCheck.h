#pragma once
// HTTP digest authentication (MD5, qop "auth") against the run's
// credentials, for clients that send no UsernameToken: challenges with
// nonces of our own that live a few minutes, and each nonce count of a
// nonce accepted once, so that a recorded request cannot be sent again.

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "host/base/AuthFile.h"
#include "platform/Mutex.h"

namespace qvhost {

class HttpDigestCheck {
public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr const char* kRealm = "qvhost onvif";
    static constexpr std::chrono::seconds kNonceLife { 300 };
    // Challenges are handed to anyone: the oldest go beyond this many.
    static constexpr std::size_t kMaxNonces = 10000;

    // The reason given for a wrong user name or password, the one refusal
    // that counts as a guess.
    static constexpr const char* kWrongCredentials = "wrong user name or password";

    explicit HttpDigestCheck(AuthFile::Credentials credentials);

    // The WWW-Authenticate value of a 401 answer, with a new nonce.
    std::string challenge(Time now);
    // True when the Authorization value answers one of our challenges
    // with the credentials for this method and request target; otherwise
    // why says why (never a secret).
    bool accept(const std::string& authorization, const std::string& method, const std::string& uri, Time now,
        std::string& why);

    static std::string md5Hex(const std::string& text);
    // The user name of a digest Authorization value; empty without one.
    static std::string user(const std::string& authorization);

private:
    struct Issued {
        Time at;
        std::set<std::string> counts; // the nonce counts used with it
    };

    const AuthFile::Credentials credentials_;
    // Guards nonces_; nothing else is locked while it is held.
    ite::Mutex mutex_;
    std::map<std::string, Issued> nonces_ GUARDED_BY(mutex_);
};

} // namespace qvhost
