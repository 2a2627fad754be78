#pragma once
// The few operating-system calls the driver layer makes. The production
// library links the POSIX implementation; the emulator links its own under the
// same names. They stay inside the library that links them (hidden), so the
// calls are direct and neither library's port can stand in for the other's.

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ite::os {

[[gnu::visibility("hidden")]] int open(const char* path, int flags);
[[gnu::visibility("hidden")]] int close(int fd);
[[gnu::visibility("hidden")]] int ioctl(int fd, unsigned long request, void* arg);
// Waits a bounded time for data and returns 0 when none came, so that no
// thread hangs in a stalled device's read.
[[gnu::visibility("hidden")]] ssize_t read(int fd, void* buffer, size_t count);

// Names of the entries of a directory, or an empty list when it cannot be
// read.
[[gnu::visibility("hidden")]] std::vector<std::string> listDirectory(const char* path);

} // namespace ite::os
