// The OS port over the emulated hardware. Until receivers are emulated there
// is no device: every open fails and "/dev" is empty.

#include <cerrno>

#include "platform/OsPort.h"

namespace ite::os {

int open(const char*, int)
{
    errno = ENOENT;
    return -1;
}

int close(int)
{
    errno = EBADF;
    return -1;
}

int ioctl(int, unsigned long, void*)
{
    errno = EBADF;
    return -1;
}

ssize_t read(int, void*, size_t)
{
    errno = EBADF;
    return -1;
}

std::vector<std::string> listDirectory(const char*)
{
    return {};
}

} // namespace ite::os
