#include "host/base/FileNames.h"

#include <algorithm>
#include <unistd.h>

namespace qvhost {

std::string safeFileID(const std::string& id)
{
    std::string name;
    for (const char c : id) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        name += kept ? c : '_';
    }
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; }))
        name.insert(name.begin(), '_');
    return name;
}

std::string streamFile(const std::string& dir, const std::string& fileID, int encoder, const char* extension)
{
    return dir + "/" + fileID + "-" + std::to_string(encoder) + extension;
}

std::string freshStreamFile(const std::string& dir, const std::string& fileID, int encoder, const char* extension)
{
    std::string path = streamFile(dir, fileID, encoder, extension);
    for (int n = 1; ::access(path.c_str(), F_OK) == 0; ++n)
        path = streamFile(dir, fileID, encoder, ("-" + std::to_string(n) + extension).c_str());
    return path;
}

} // namespace qvhost
