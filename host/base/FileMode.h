#pragma once
// The mode of the files qvhost run writes into the output folder (the
// recordings, the frame logs, the snapshots and the summary): the same
// whatever the umask of whoever started it, 0640 unless --file-mode says
// otherwise. Set once at start, before any file is written.

#include <optional>
#include <string>
#include <sys/types.h>

namespace qvhost {

class FileMode {
public:
    static constexpr mode_t kDefault = 0640;

    static void set(mode_t mode);
    static mode_t get();
    // An octal mode of permission bits that lets the owner read and write
    // ("0640", "640"); nothing otherwise.
    static std::optional<mode_t> parse(const std::string& text);
    // Opens path for writing, never through a symbolic link, created (never
    // one that exists when exclusive, else emptied) with the mode; the
    // descriptor, or -1 with errno set.
    static int create(const std::string& path, bool exclusive);
};

} // namespace qvhost
