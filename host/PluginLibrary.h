#pragma once
// A plug-in library opened with dlopen, and its discovery object.

#include <string>

#include "sdk/CameraDiscoveryManager.h"

namespace qvhost {

class PluginLibrary {
public:
    // Loads the library and resolves the entry function; on failure error()
    // says why and discovery() is null.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& error() const { return error_; }
    // The plug-in's discovery interface, with one reference held by this object.
    qvcip::CameraDiscoveryManager* discovery() const { return discovery_; }

private:
    void* handle_ = nullptr;
    qvcip::CameraDiscoveryManager* discovery_ = nullptr;
    std::string error_;
};

} // namespace qvhost
