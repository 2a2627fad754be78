#include "host/AuthFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace qvhost {

std::optional<AuthFile::Credentials> AuthFile::load(const std::string& path, std::string& error)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (info.st_mode & S_IROTH) {
        error = path + " is readable by every user; chmod o-r it first";
        return std::nullopt;
    }
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        error = path + ": cannot read the credentials";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) {
        error = path + ": the first line must be user:password";
        return std::nullopt;
    }
    return Credentials { line.substr(0, colon), line.substr(colon + 1) };
}

} // namespace qvhost
