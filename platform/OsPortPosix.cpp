#include "platform/OsPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ite::os {

namespace {

// Longest wait for the transport stream to have something to read. A driver
// read may otherwise block for ever on a stalled stream, and the reader
// thread would then neither notice a stop nor end: after this long without
// data the read returns 0, as a read that found nothing. A locked channel
// delivers data many times a second, so a healthy stream never waits this
// long; a reader stop or a teardown waits at most this long for the read.
constexpr std::chrono::milliseconds kReadWait { 1000 };

// Waits until fd is readable (or reports an error, which the read then
// returns); false when the wait ran out.
bool readable(int fd)
{
    using Steady = std::chrono::steady_clock;
    const auto end = Steady::now() + kReadWait;
    pollfd entry { fd, POLLIN, 0 };
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
        const int result = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        // A signal cut the wait short: wait for the rest.
        if (errno != EINTR)
            return true;
    }
}

} // namespace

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
    if (!readable(fd))
        return 0;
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
