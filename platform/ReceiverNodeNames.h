#pragma once
// The names of the receiver nodes the kernel driver makes, spelt once for
// the plug-in, the reference host and the field tool: header-only, so that
// the host finds the nodes as the plug-in will without linking its code.

#include <string>
#include <vector>

namespace ite {

struct ReceiverNodeNames {
    // Where the receiver nodes live, and what every receiver node's name holds.
    static constexpr const char* kDeviceFolder = "/dev";
    static constexpr const char* kPrefix = "usb-it930x";

    // The entries of the device folder that are receiver nodes: those whose
    // name holds kPrefix anywhere, in the order the folder lists them.
    static std::vector<std::string> select(std::vector<std::string> entries)
    {
        std::vector<std::string> names;
        for (std::string& name : entries)
            if (name.find(kPrefix) != std::string::npos)
                names.push_back(std::move(name));
        return names;
    }
};

} // namespace ite
