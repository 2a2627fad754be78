/*
 * Reads thread times and resident memory from Linux's /proc; a caller takes two readings and
 * subtracts them to cover a window.
 */
#include "bench/ThreadCpu.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

ThreadTimes threadCpuTimes()
{
    ThreadTimes times;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return times;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
        long long onCpu = 0;
        // A thread that ended after readdir listed it has no file left to read, so it gets no
        // entry.
        if (in >> onCpu)
            times[static_cast<pid_t>(std::atoi(entry->d_name))] = std::chrono::nanoseconds(onCpu);
    }
    closedir(tasks);
    return times;
}

pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

long residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The kernel gives VmRSS in kB, hence the factor 1024.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) * 1024;
    }
    return 0;
}

} // namespace bench
