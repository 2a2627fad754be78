#include "host/base/StoredFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qvhost {

StoredFile::Read StoredFile::read(const std::string& path, std::string& content, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return Read::Unreadable;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return Read::Missing;
        error = std::strerror(errno);
        return Read::Unreadable;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return Read::Unreadable;
    }
    content = text.str();
    return Read::Done;
}

std::string StoredFile::setAside(const std::string& path, std::string& error)
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + ".malformed-" + stamp;
    std::string name = base;
    struct stat st;
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n)
        name = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), name.c_str()) != 0) {
        error += std::string("; it could not be kept aside: ") + std::strerror(errno);
        return {};
    }
    return name;
}

} // namespace qvhost
