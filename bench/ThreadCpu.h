#pragma once
// CPU time of the threads of this process as the kernel counts it, read from
// /proc/self/task/<tid>/schedstat (nanoseconds on a CPU).

#include <sys/types.h>

#include <chrono>
#include <map>

namespace bench {

using ThreadTimes = std::map<pid_t, std::chrono::nanoseconds>;

ThreadTimes threadCpuTimes();
pid_t currentThreadId();
// The resident memory of the process (VmRSS), in bytes.
long residentBytes();

} // namespace bench
