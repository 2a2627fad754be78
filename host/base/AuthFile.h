#pragma once
// The user and password that guard the gateway's streams and console. The
// file holds one line "user:password" and must be private (PrivateFile);
// the password is never printed.

#include <optional>
#include <string>

namespace qvhost {

class AuthFile {
public:
    struct Credentials {
        std::string user;
        std::string password;
    };

    // The credentials, or nothing with error set to a line for the user
    // (which names the file, never its content).
    static std::optional<Credentials> load(const std::string& path, std::string& error);
};

} // namespace qvhost
