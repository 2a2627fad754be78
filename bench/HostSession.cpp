#include "bench/HostSession.h"

#include "sdk/CameraMediaEncoder.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

extern "C" qvpl::PluginInterface* createQVPluginInstance();

namespace bench {

HostSession::HostSession()
    : plugin_(createQVPluginInstance())
    , discovery_(
          static_cast<qvcip::CameraDiscoveryManager*>(plugin_->queryInterface(qvcip::IID_CameraDiscoveryManager)))
    , cameras_(qvcip::kCameraArraySize)
{
}

HostSession::~HostSession()
{
    discovery_->releaseRef();
    plugin_->releaseRef();
}

std::vector<qvcip::CameraInfo> HostSession::findCameras()
{
    const int n = discovery_->findCameras(cameras_.data(), "");
    return std::vector<qvcip::CameraInfo>(cameras_.begin(), cameras_.begin() + (n > 0 ? n : 0));
}

qvcip::StreamReader* HostSession::liveReader(qvcip::BaseCameraManager& camera, int encoder)
{
    qvcip::CameraMediaEncoder* base = nullptr;
    if (camera.getEncoder(encoder, &base) != qvcip::NoError || !base)
        return nullptr;
    auto* encoder2 = static_cast<qvcip::CameraMediaEncoder2*>(base->queryInterface(qvcip::IID_CameraMediaEncoder2));
    base->releaseRef();
    if (!encoder2)
        return nullptr;
    qvcip::StreamReader* reader = encoder2->getLiveStreamReader();
    encoder2->releaseRef();
    return reader;
}

} // namespace bench
