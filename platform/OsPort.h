#pragma once
// The few operating-system calls the driver layer makes. The production
// library links the POSIX implementation; the emulator links its own under the
// same names.

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ite::os {

int open(const char* path, int flags);
int close(int fd);
int ioctl(int fd, unsigned long request, void* arg);
ssize_t read(int fd, void* buffer, size_t count);

// Names of the entries of a directory, or an empty list when it cannot be
// read.
std::vector<std::string> listDirectory(const char* path);

} // namespace ite::os
