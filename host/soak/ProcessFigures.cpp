/*
 * Samples this process's resident memory from the proc file system and its CPU time from
 * getrusage, keeping no state between calls.
 */
#include "host/soak/ProcessFigures.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace soak {

double ProcessFigures::residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kiB = 0;
            status >> kiB;
            return kiB / 1024.0;
        }
        // Skips the rest of the line, so that the next word read is again a key.
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

double ProcessFigures::cpuSeconds()
{
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace soak
