#pragma once
// One camera as the network-camera services describe it: copied from the
// run's sessions on the main thread, read by the servers' threads.

#include <string>
#include <vector>

namespace qvhost {

struct OnvifCamera {
    struct Profile {
        int encoder = 0;
        int width = 0;
        int height = 0;
        float frameRate = 0.0f;
        int bitrateKbps = 0;
        std::string streamUri;
        std::string snapshotUri; // empty without the console
    };

    std::string id; // the camera's identity text
    std::string endpoint; // UUID, the endpoint reference
    // As the camera's advanced parameters give them; "unknown" when empty.
    std::string manufacturer = "unknown";
    std::string model = "unknown";
    std::string firmware = "unknown";
    std::string serialNumber = "unknown";
    std::string hardwareId = "unknown";
    // The advanced parameter "present": "true", "false", or "-" without one.
    std::string signalPresent = "-";
    std::vector<Profile> profiles;
};

} // namespace qvhost
