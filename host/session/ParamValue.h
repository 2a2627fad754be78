#pragma once
// Reads one advanced parameter as text, growing the buffer when the camera
// says the value is longer.

#include <optional>
#include <string>

#include "sdk/BaseCameraManager.h"

namespace qvhost {

// The value, or nothing with the camera's result code in *result.
std::optional<std::string> readParam(const qvcip::BaseCameraManager3& camera, const char* id, int* result = nullptr);

} // namespace qvhost
