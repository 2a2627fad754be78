#include "host/base/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qvhost {

bool PrivateFile::check(const std::string& path, std::string& error)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    if (info.st_mode & S_IROTH) {
        error = path + " is readable by every user; chmod o-rw it first";
        return false;
    }
    if (info.st_mode & (S_IWOTH | S_IWGRP)) {
        error = path + " is writable by other users; chmod go-w it first";
        return false;
    }
    return true;
}

} // namespace qvhost
