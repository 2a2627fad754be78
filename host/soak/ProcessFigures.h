#pragma once
// What the kernel says this process uses: resident memory and CPU time.

namespace soak {

class ProcessFigures {
public:
    // VmRSS of /proc/self/status, in MiB; negative when it cannot be read.
    static double residentMiB();
    // User and system CPU time of every thread so far, in seconds.
    static double cpuSeconds();
};

} // namespace soak
