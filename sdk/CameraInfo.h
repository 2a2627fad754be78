#pragma once
// The camera record the host stores and hands back to re-create a camera.

#include <cstddef>

namespace qvcip {

struct CameraInfo {
    char modelName[256];
    char firmware[256];
    char uid[256];
    char url[1024];
    char auxiliaryData[256];
    char login[256];
    char password[256];

    CameraInfo() noexcept
    {
        modelName[0] = firmware[0] = uid[0] = url[0] = 0;
        auxiliaryData[0] = login[0] = password[0] = 0;
    }
};

// The host reads and writes these records as raw memory.
static_assert(sizeof(CameraInfo) == 2560);
static_assert(offsetof(CameraInfo, modelName) == 0);
static_assert(offsetof(CameraInfo, firmware) == 256);
static_assert(offsetof(CameraInfo, uid) == 512);
static_assert(offsetof(CameraInfo, url) == 768);
static_assert(offsetof(CameraInfo, auxiliaryData) == 1792);
static_assert(offsetof(CameraInfo, login) == 2048);
static_assert(offsetof(CameraInfo, password) == 2304);

} // namespace qvcip
