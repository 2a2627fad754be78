#pragma once
// The check on a file that holds a secret (the credentials, a TLS key)
// before it is used: it must exist and be neither readable nor writable by
// other users, nor writable by its group (someone else could then put in
// credentials of their own, or read ours).

#include <string>

namespace qvhost {

class PrivateFile {
public:
    // True when the file may be used; otherwise error names the file and
    // what to do (never its content).
    static bool check(const std::string& path, std::string& error);
};

} // namespace qvhost
