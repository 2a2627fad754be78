#pragma once
// A file of the host's own state read back whole, and set aside when it
// turns out malformed, so that nothing overwrites it.

#include <string>

namespace qvhost {

class StoredFile {
public:
    enum class Read { Done, Missing, Unreadable };

    // The whole content of a regular file; error says why it is unreadable.
    static Read read(const std::string& path, std::string& content, std::string& error);
    // Renames the file to "<path>.malformed-YYYYmmdd-HHMMSS" (UTC; "-N"
    // added while that name is taken) and returns the new name; empty, with
    // the reason added to error, when it cannot be renamed.
    static std::string setAside(const std::string& path, std::string& error);
};

} // namespace qvhost
