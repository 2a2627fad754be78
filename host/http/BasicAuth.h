#pragma once
// HTTP basic authentication against the run's credentials: the answer to an
// Authorization header, and the challenge a refused request gets.

#include <optional>
#include <string>

#include "host/base/AuthFile.h"

namespace qvhost {

class BasicAuth {
public:
    explicit BasicAuth(const AuthFile::Credentials& credentials);

    // True when the header's value is the Basic scheme (in any letter case)
    // with exactly the user and password.
    bool accepts(const std::string& authorization) const;

    // The WWW-Authenticate value of a 401 answer.
    static constexpr const char* kChallenge = "Basic realm=\"qvhost console\", charset=\"UTF-8\"";

    static std::string base64(const std::string& bytes);
    // The user name of a Basic Authorization value, for the login
    // throttle; empty when there is none.
    static std::string user(const std::string& authorization);

private:
    // The text after the scheme's name, or nothing when the value is not
    // of the Basic scheme.
    static std::optional<std::string> credentials(const std::string& authorization);

    // The base64 text of "user:password", the one form a client sends for
    // these credentials.
    std::string expected_;
};

} // namespace qvhost
