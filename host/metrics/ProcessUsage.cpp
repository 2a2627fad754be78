#include "host/metrics/ProcessUsage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qvhost {

namespace {

// The seconds since the epoch at which the machine booted (btime of
// /proc/stat).
std::optional<double> bootTime()
{
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key) {
        if (key == "btime") {
            double seconds = 0;
            stat >> seconds;
            return seconds;
        }
        stat.ignore(1 << 16, '\n');
    }
    return std::nullopt;
}

} // namespace

std::optional<ProcessUsage::Figures> ProcessUsage::read()
{
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command name in parentheses may hold spaces: fields count from
    // after its closing one, the state being field 3.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0, startTicks = 0, rssPages = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            utime = std::stod(field);
        else if (number == 15)
            stime = std::stod(field);
        else if (number == 22)
            startTicks = std::stod(field);
        else if (number == 24)
            rssPages = std::stod(field);
    }
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    Figures figures;
    figures.cpuSeconds = (utime + stime) / ticks;
    figures.residentBytes = static_cast<uint64_t>(rssPages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    figures.startTimeSeconds = bootTime().value_or(0) + startTicks / ticks;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++figures.openDescriptors;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        figures.maxDescriptors = limit.rlim_cur;
    return figures;
}

} // namespace qvhost
