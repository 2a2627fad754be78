#include "host/base/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qvhost {

namespace {

// The process that holds an flock on the file open as fd, from the file's
// content or, while the holder has not written it yet, from the kernel's
// table of locks; 0 when neither says.
long holderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) {
        char* end = nullptr;
        const long pid = std::strtol(text, &end, 10);
        if (pid > 0 && end != text)
            return pid;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, device;
        long pid = 0;
        unsigned long inode = 0;
        char colon = 0;
        unsigned int major = 0, minor = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK")
            continue;
        if (!(fields >> advisory >> mode >> pid >> std::hex >> major >> colon >> minor >> colon >> std::dec >> inode))
            continue;
        if (inode == info.st_ino && major == ::major(info.st_dev) && minor == ::minor(info.st_dev))
            return pid;
    }
    return 0;
}

} // namespace

FolderLock::FolderLock(int fd)
    : fd_(fd)
{
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(other.fd_)
{
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets the hold go
}

std::optional<FolderLock> FolderLock::take(const std::string& folder, std::string& error)
{
    const std::string path = folder + "/" + kFileName;
    // Never through a link: the file is ours, in our folder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        error = "cannot be locked: " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        if (saved == EWOULDBLOCK) {
            const long pid = holderOf(fd);
            error = "is in use by another qvhost"
                + (pid > 0 ? " (process " + std::to_string(pid) + ", which holds " + path + ")" : std::string());
        } else {
            error = "cannot be locked: " + path + ": " + std::strerror(saved);
        }
        ::close(fd);
        return std::nullopt;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        error = "cannot be locked: " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

} // namespace qvhost
