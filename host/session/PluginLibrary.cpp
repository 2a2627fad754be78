#include "host/session/PluginLibrary.h"

#include <dlfcn.h>

#include "sdk/InterfaceIds.h"

namespace qvhost {

namespace {

// Only the sim build has the emulator; its entry point is a plain C++ symbol.
constexpr const char* kEmulatorSymbol = "_ZN3ite3sim8Emulator8instanceEv";

} // namespace

PluginLibrary::PluginLibrary(const std::string& path)
{
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        failure_ = Failure::NotLoaded;
        const char* why = ::dlerror();
        error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
        return;
    }
    emulated_ = ::dlsym(handle_, kEmulatorSymbol) != nullptr;
    using Entry = qvpl::PluginInterface* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle_, "createQVPluginInstance"));
    if (!entry) {
        failure_ = Failure::NoEntry;
        error_ = path + " has no entry function createQVPluginInstance";
        return;
    }
    qvpl::PluginInterface* plugin = entry();
    if (!plugin) {
        failure_ = Failure::NoInterface;
        error_ = "createQVPluginInstance of " + path + " returned no object";
        return;
    }
    discovery_ = static_cast<qvcip::CameraDiscoveryManager*>(plugin->queryInterface(qvcip::IID_CameraDiscoveryManager));
    plugin->releaseRef();
    if (!discovery_) {
        failure_ = Failure::NoInterface;
        error_ = "the plug-in object of " + path + " has no camera discovery interface";
    }
}

void PluginLibrary::releaseDiscovery()
{
    if (discovery_)
        discovery_->releaseRef();
    discovery_ = nullptr;
}

PluginLibrary::~PluginLibrary()
{
    releaseDiscovery();
    if (handle_)
        ::dlclose(handle_);
}

} // namespace qvhost
