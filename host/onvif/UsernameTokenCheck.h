#pragma once
// WS-Security UsernameToken with PasswordDigest against the run's
// credentials: the digest Base64(SHA-1(nonce + created + password)) must
// match, the creation time must lie within the window around now, and a
// nonce accepted once is refused while its token could still pass, unless
// repeated tokens are allowed for clients that send one nonce with every
// request of a session.

#include <chrono>
#include <map>
#include <string>

#include "host/base/AuthFile.h"
#include "host/onvif/SoapRequest.h"
#include "platform/Mutex.h"

namespace qvhost {

class UsernameTokenCheck {
public:
    using Time = std::chrono::system_clock::time_point;

    // How far the token's creation time may lie from now, either way.
    static constexpr std::chrono::seconds kWindow { 300 };

    // The reason given for a wrong user name or password, the one refusal
    // that counts as a guess.
    static constexpr const char* kWrongCredentials = "wrong user name or password";

    enum class Replays {
        // A nonce passes once, whatever the creation time beside it.
        refused,
        // A token passes as often as it is sent within its creation
        // window, and the same nonce with another creation time is another
        // token: whoever copies a token can use it for that long.
        acceptedWithinWindow,
    };

    explicit UsernameTokenCheck(AuthFile::Credentials credentials, Replays replays = Replays::refused);

    // True when the token is accepted at now; otherwise why says why (for
    // the fault; it never contains a secret).
    bool accept(const SoapRequest::UsernameToken& token, Time now, std::string& why);

    // "2026-12-25T22:10:00Z", "...00.123Z" or "...00+01:00"; false when the
    // text is none of these.
    static bool parseTime(const std::string& text, Time& time);
    // Base64(SHA-1(nonce + created + password)) for the raw nonce bytes.
    static std::string digest(const std::string& nonce, const std::string& created, const std::string& password);

private:
    const AuthFile::Credentials credentials_;
    const Replays replays_;
    // Guards seen_: the nonces accepted within the window, with the time
    // they stop mattering. Nothing else is locked while it is held.
    ite::Mutex mutex_;
    std::map<std::string, Time> seen_ GUARDED_BY(mutex_);
};

} // namespace qvhost
