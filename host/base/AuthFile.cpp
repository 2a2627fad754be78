#include "host/base/AuthFile.h"

#include <fstream>

#include "host/base/PrivateFile.h"

namespace qvhost {

std::optional<AuthFile::Credentials> AuthFile::load(const std::string& path, std::string& error)
{
    if (!PrivateFile::check(path, error))
        return std::nullopt;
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
