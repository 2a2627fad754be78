#include "host/base/FileMode.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvhost {

namespace {

std::atomic<mode_t> mode { FileMode::kDefault };

} // namespace

void FileMode::set(mode_t value)
{
    mode.store(value, std::memory_order_relaxed);
}

mode_t FileMode::get()
{
    return mode.load(std::memory_order_relaxed);
}

std::optional<mode_t> FileMode::parse(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("01234567") != std::string::npos)
        return std::nullopt;
    const auto value = static_cast<mode_t>(std::stoul(text, nullptr, 8));
    if (value > 0777 || (value & 0600) != 0600)
        return std::nullopt;
    return value;
}

int FileMode::create(const std::string& path, bool exclusive)
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, get());
    // The umask took bits away at creation; the mode is ours to say.
    if (fd >= 0 && ::fchmod(fd, get()) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace qvhost
