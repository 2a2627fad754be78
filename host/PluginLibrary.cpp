#include "host/PluginLibrary.h"

#include <dlfcn.h>

#include "sdk/InterfaceIds.h"

namespace qvhost {

PluginLibrary::PluginLibrary(const std::string& path)
{
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = ::dlerror();
        return;
    }
    using Entry = qvpl::PluginInterface* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle_, "createQVPluginInstance"));
    if (!entry) {
        error_ = "no createQVPluginInstance in " + path;
        return;
    }
    qvpl::PluginInterface* plugin = entry();
    if (!plugin) {
        error_ = "createQVPluginInstance returned null";
        return;
    }
    discovery_ = static_cast<qvcip::CameraDiscoveryManager*>(plugin->queryInterface(qvcip::IID_CameraDiscoveryManager));
    plugin->releaseRef();
    if (!discovery_)
        error_ = "the plug-in has no camera discovery interface";
}

PluginLibrary::~PluginLibrary()
{
    if (discovery_)
        discovery_->releaseRef();
    if (handle_)
        ::dlclose(handle_);
}

} // namespace qvhost
