#pragma once
// The size and free space of the file system that holds a folder: what
// retention by free space asks before each pass. Behind an interface so that
// the rules can be driven by a fake disk.

#include <cstdint>
#include <optional>
#include <string>

namespace qvhost {

class FreeSpace {
public:
    struct Figures {
        uint64_t size = 0; // bytes of the file system
        uint64_t available = 0; // bytes an unprivileged writer may still take
    };

    virtual ~FreeSpace() = default;
    // Nothing when the file system cannot be asked.
    virtual std::optional<Figures> of(const std::string& folder) const = 0;
};

} // namespace qvhost
