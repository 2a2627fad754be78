// The library's one entry point for the host.

#include "plugin/DiscoveryManager.h"

extern "C" __attribute__((visibility("default"))) qvpl::PluginInterface* createQVPluginInstance()
{
    return new ite::DiscoveryManager();
}
