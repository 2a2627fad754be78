#pragma once
// A camera's encoder at the interface level that hands out live stream
// readers.

#include "sdk/BaseCameraManager.h"

namespace qvhost {

// Encoder n of the camera with one reference for the caller, or null when
// the camera gives none.
qvcip::CameraMediaEncoder2* cameraEncoder(qvcip::BaseCameraManager& camera, int n);

} // namespace qvhost
