#include "host/session/ReceiverNodes.h"

#include <dirent.h>

namespace qvhost {

std::vector<std::string> receiverNodes(const std::string& folder)
{
    std::vector<std::string> nodes;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return nodes;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(kReceiverNodePrefix) != std::string::npos)
            nodes.push_back(name);
    }
    ::closedir(dir);
    return nodes;
}

} // namespace qvhost
