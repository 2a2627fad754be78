#pragma once
// A host's side of the plug-in for the whole-plug-in benchmarks: the
// discovery object from the library's entry function, camera lists, camera
// objects and live stream readers, each reference given back as a host
// would.

#include <vector>

#include "sdk/BaseCameraManager.h"
#include "sdk/CameraDiscoveryManager.h"
#include "sdk/CameraInfo.h"
#include "sdk/StreamReader.h"

namespace bench {

class HostSession {
public:
    // Calls createQVPluginInstance.
    HostSession();
    // Releases the discovery object, which stops every receiver.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    qvcip::CameraDiscoveryManager& discovery() { return *discovery_; }
    std::vector<qvcip::CameraInfo> findCameras();

    // The live stream reader of a camera's encoder (one reference for the
    // caller), or null while the camera has none.
    static qvcip::StreamReader* liveReader(qvcip::BaseCameraManager& camera, int encoder);

private:
    qvpl::PluginInterface* plugin_;
    qvcip::CameraDiscoveryManager* discovery_;
    std::vector<qvcip::CameraInfo> cameras_;
};

} // namespace bench
