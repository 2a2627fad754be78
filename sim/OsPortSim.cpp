// The OS port over the emulated hardware: the same symbols as the POSIX
// port, linked into the sim library and the tests in its place.

#include "platform/OsPort.h"
#include "sim/Emulator.h"

namespace ite::os {

int open(const char* path, int flags)
{
    return sim::Emulator::instance().open(path, flags);
}

int close(int fd)
{
    return sim::Emulator::instance().close(fd);
}

int ioctl(int fd, unsigned long request, void* arg)
{
    return sim::Emulator::instance().ioctl(fd, request, arg);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    return sim::Emulator::instance().read(fd, buffer, count);
}

std::vector<std::string> listDirectory(const char* path)
{
    return sim::Emulator::instance().listDirectory(path);
}

} // namespace ite::os
