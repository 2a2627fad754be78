#include "host/session/CameraEncoder.h"

#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

qvcip::CameraMediaEncoder2* cameraEncoder(qvcip::BaseCameraManager& camera, int n)
{
    qvcip::CameraMediaEncoder* encoder = nullptr;
    if (camera.getEncoder(n, &encoder) != qvcip::NoError || !encoder)
        return nullptr;
    auto* encoder2 = static_cast<qvcip::CameraMediaEncoder2*>(encoder->queryInterface(qvcip::IID_CameraMediaEncoder2));
    encoder->releaseRef();
    return encoder2;
}

} // namespace qvhost
