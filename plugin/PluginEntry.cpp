// The library's one entry point for the host.

#include "platform/HostCall.h"
#include "plugin/DiscoveryManager.h"

// A discovery object that cannot be made (no memory) is no object, rather
// than an exception in the host.
extern "C" __attribute__((visibility("default"))) qvpl::PluginInterface* createQVPluginInstance()
{
    return ite::hostCall("createQVPluginInstance", static_cast<qvpl::PluginInterface*>(nullptr),
        []() -> qvpl::PluginInterface* { return new ite::DiscoveryManager(); });
}
