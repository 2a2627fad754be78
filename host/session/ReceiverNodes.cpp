#include "host/session/ReceiverNodes.h"

#include <dirent.h>

namespace qvhost {

std::vector<std::string> receiverNodes(const std::string& folder)
{
    std::vector<std::string> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir))
        entries.emplace_back(entry->d_name);
    ::closedir(dir);
    return ite::ReceiverNodeNames::select(std::move(entries));
}

} // namespace qvhost
