#pragma once
// The size and the space left of the file system that holds a folder (the
// recordings'), as an unprivileged writer can use it.

#include <cstdint>
#include <optional>
#include <string>

namespace qvhost {

class FilesystemSpace {
public:
    struct Figures {
        uint64_t sizeBytes = 0;
        uint64_t availableBytes = 0; // to users other than root
    };

    // nullopt when the folder cannot be asked about.
    static std::optional<Figures> of(const std::string& folder);
};

} // namespace qvhost
