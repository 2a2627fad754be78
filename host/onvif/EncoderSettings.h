#pragma once
// A new resolution, frame rate and bit rate for one of a camera's
// encoders, through the encoder's own calls: each value that differs from
// the current one is set, and the change counts only once the camera
// reports it (the resolution in its list, the rates as the encoder chose
// them). The caller holds the camera's change lock.

#include <optional>
#include <string>

#include "host/onvif/MediaControl.h"
#include "host/onvif/OnvifCamera.h"
#include "sdk/BaseCameraManager.h"

namespace qvhost {

class EncoderSettings {
public:
    struct Wanted {
        int width = 0;
        int height = 0;
        std::optional<float> frameRate;
        std::optional<int> bitrateKbps;
    };

    struct Result {
        // What the camera refused or did not report, for the fault; empty
        // when everything took effect.
        std::string refused;
        MediaControl::Applied applied; // what did take effect, also on a refusal
    };

    // current: the encoder as last described.
    static Result apply(qvcip::BaseCameraManager& camera, const OnvifCamera::Profile& current, const Wanted& wanted,
        const MediaControl::Options& options);
};

} // namespace qvhost
