#pragma once
// A plug-in library opened with dlopen, its entry function called once, and
// the discovery object it returned.

#include <string>

#include "sdk/CameraDiscoveryManager.h"

namespace qvhost {

class PluginLibrary {
public:
    enum class Failure { None, NotLoaded, NoEntry, NoInterface };

    // Loads the library and asks it for its discovery object; on failure
    // failure() and error() say why and discovery() is null.
    explicit PluginLibrary(const std::string& path);
    // Releases the discovery object, then closes the library.
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    Failure failure() const { return failure_; }
    const std::string& error() const { return error_; }
    // The plug-in's discovery interface, with one reference held by this object.
    qvcip::CameraDiscoveryManager* discovery() const { return discovery_; }
    // Releases the discovery object now (the host's last release); the
    // library stays open until destruction.
    void releaseDiscovery();
    // True for a library that carries the emulated receivers (the sim build):
    // the receiver nodes it lists are its own, not the machine's.
    bool emulated() const { return emulated_; }

private:
    void* handle_ = nullptr;
    qvcip::CameraDiscoveryManager* discovery_ = nullptr;
    Failure failure_ = Failure::None;
    std::string error_;
    bool emulated_ = false;
};

} // namespace qvhost
