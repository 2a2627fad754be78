#include "host/base/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qvhost {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A temporary file beside path, open; -1 with errno set.
int createBeside(const std::string& path, std::string& temporary)
{
    const auto slash = path.rfind('/');
    // The extension stays last, for a writer that picks its format by it.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    temporary = folderOf(path) + "/.qvhost-tmp-XXXXXX" + extension;
    return ::mkstemps(temporary.data(), static_cast<int>(extension.size()));
}

} // namespace

bool AtomicFile::write(const std::string& path, const std::string& content, mode_t mode, std::string& error)
{
    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    const int savedErrno = errno;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string AtomicFile::temporaryBeside(const std::string& path, std::string& error)
{
    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return {};
    }
    ::close(fd);
    return temporary;
}

bool AtomicFile::commit(const std::string& temporary, const std::string& path)
{
    struct stat info { };
    if (::stat(temporary.c_str(), &info) == 0 && info.st_size > 0 && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace qvhost
