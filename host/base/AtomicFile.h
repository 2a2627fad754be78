#pragma once
// Replaces a file whole or not at all: the content goes to a temporary file
// beside it, which is flushed to disk and then renamed over it. A failed
// write (a full disk) leaves the old file, or none, and no temporary.

#include <string>
#include <sys/types.h>

namespace qvhost {

class AtomicFile {
public:
    // False with error set ("cannot write PATH: reason").
    static bool write(const std::string& path, const std::string& content, mode_t mode, std::string& error);

    // A fresh, empty temporary file beside path for a writer of its own
    // (another process); empty with error set when none can be made. The
    // caller renames it over path (commit) or removes it.
    static std::string temporaryBeside(const std::string& path, std::string& error);
    // Renames a finished temporary over path, or removes it when it is
    // empty or the rename fails.
    static bool commit(const std::string& temporary, const std::string& path);
};

} // namespace qvhost
