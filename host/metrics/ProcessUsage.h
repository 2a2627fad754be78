#pragma once
// What the kernel counts for this process, as a monitoring system asks for
// it: CPU seconds, resident memory, open descriptors and their limit, the
// start time.

#include <cstdint>
#include <optional>

namespace qvhost {

class ProcessUsage {
public:
    struct Figures {
        double cpuSeconds = 0; // user and system, every thread
        uint64_t residentBytes = 0;
        uint64_t openDescriptors = 0;
        std::optional<uint64_t> maxDescriptors; // the soft limit, unless unlimited
        double startTimeSeconds = 0; // since the Unix epoch
    };

    // Read from /proc/self; nullopt where it cannot be read.
    static std::optional<Figures> read();
};

} // namespace qvhost
