#pragma once
// One camera as the network-camera services describe it: copied from the
// run's sessions on the main thread, read by the servers' threads.

#include <string>
#include <vector>

#include "sdk/BaseCameraManager.h"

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
        // The sizes the encoder offers (the first is the current one), its
        // highest frame rate and bit rate.
        struct Size {
            int width = 0;
            int height = 0;
        };
        std::vector<Size> resolutions {};
        float maxFrameRate = 0.0f;
        int maxBitrateKbps = 0;
        // From the stream: its H.264 profile ("High"; empty before its
        // parameter sets were seen), level ("4.0") and group length (0:
        // not measured yet).
        std::string h264Profile {};
        std::string level {};
        int gopLength = 0;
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
    // The camera object, for the services that change the camera; null in
    // a description alone. It lives until the sessions are cleared, after
    // the servers have stopped.
    qvcip::BaseCameraManager* object = nullptr;
    // Its advanced parameters, or null.
    qvcip::BaseCameraManager3* parameters = nullptr;
};

} // namespace qvhost
