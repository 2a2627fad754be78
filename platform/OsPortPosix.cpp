#include "platform/OsPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ite::os {

int open(const char* path, int flags)
{
    return ::open(path, flags);
}

int close(int fd)
{
    return ::close(fd);
}

int ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

std::vector<std::string> listDirectory(const char* path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

} // namespace ite::os
