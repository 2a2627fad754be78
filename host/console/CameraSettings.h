#pragma once
// One camera's advanced parameters for the console: the description XML with
// the current values as JSON, and a client's changes checked, written and
// committed. The server lets one change run at a time.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/BaseCameraManager.h"

namespace qvhost {

class DesiredSettings;

class CameraSettings {
public:
    struct Answer {
        int status = 200; // the HTTP status
        nlohmann::json body;
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // desired (optional): where what the camera took is recorded, to be kept.
    CameraSettings(std::string cameraID, qvcip::BaseCameraManager3& camera, DesiredSettings* desired = nullptr);

    // The groups and their parameters with values (or the plug-in's error).
    Answer describe() const;
    // Writes the fields that differ from the current values and commits
    // them. Nothing is written unless every field names a writable
    // parameter with an acceptable value (404 or 400 otherwise). The fields
    // the camera took and committed are recorded as desired.
    Answer apply(const Fields& fields);

private:
    std::string id_;
    qvcip::BaseCameraManager3& camera_;
    DesiredSettings* desired_;
};

} // namespace qvhost
