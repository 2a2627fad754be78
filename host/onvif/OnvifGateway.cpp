#include "host/onvif/OnvifGateway.h"

#include <cstdio>

#include "host/onvif/OnvifIdentity.h"
#include "host/onvif/OnvifScopes.h"
#include "host/session/CameraEncoder.h"
#include "host/session/CameraSession.h"
#include "host/session/ParamValue.h"
#include "host/session/StateStore.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

std::string identity(const qvcip::BaseCameraManager3* camera, const char* id)
{
    const std::string value = camera ? readParam(*camera, id).value_or(std::string()) : std::string();
    return value.empty() ? std::string("unknown") : value;
}

// The encoder's geometry and bit rate; false when it gives none yet.
bool describe(qvcip::BaseCameraManager& camera, int n, OnvifCamera::Profile& profile)
{
    qvcip::CameraMediaEncoder2* encoder = cameraEncoder(camera, n);
    if (!encoder)
        return false;
    qvcip::ResolutionInfo resolutions[8];
    int count = 0;
    const bool known = encoder->getResolutionList(resolutions, &count) == qvcip::NoError && count > 0;
    if (known) {
        profile.width = resolutions[0].width;
        profile.height = resolutions[0].height;
        profile.frameRate = resolutions[0].maxFps;
    }
    int bitrate = 0;
    if (encoder->getMaxBitrate(&bitrate) == qvcip::NoError)
        profile.bitrateKbps = bitrate;
    encoder->releaseRef();
    return known;
}

} // namespace

OnvifGateway::OnvifGateway(Options options)
    : options_(std::move(options))
    , server_(options_.address, options_.port, options_.credentials, directory_, options_.logins, options_.replays,
          &events_)
{
}

OnvifGateway::~OnvifGateway()
{
    stop();
}

bool OnvifGateway::start(std::string& error)
{
    if (!server_.start(error))
        return false;
    discovery_ = std::make_unique<WsDiscovery>(options_.address, directory_,
        [this](const std::string& camera, const std::string& local) { return server_.deviceUrl(camera, local); });
    std::string why;
    if (!discovery_->start(why)) {
        std::printf("qvhost: onvif: warning: no WS-Discovery: %s\n", why.c_str());
        discovery_.reset();
    }
    server_.setDiscoverable(discovery_ != nullptr);
    std::printf("qvhost: onvif: device services at %s\n", (server_.url() + "onvif/<camera>/device_service").c_str());
    return true;
}

void OnvifGateway::stop()
{
    if (discovery_)
        discovery_->stop();
    discovery_.reset();
    server_.stop();
}

void OnvifGateway::publish(
    const std::vector<const CameraSession*>& sessions, const StateStore& state, const Addresses& addresses)
{
    std::vector<OnvifCamera> cameras;
    for (const CameraSession* session : sessions) {
        OnvifCamera camera;
        camera.id = session->id();
        camera.endpoint = state.endpoint(camera.id);
        if (camera.endpoint.empty())
            continue;
        const qvcip::BaseCameraManager3* parameters = session->parameters();
        camera.manufacturer = identity(parameters, "txCompany");
        camera.model = identity(parameters, "txModel");
        camera.firmware = identity(parameters, "txFWVer");
        // Distinct per camera even where the transmitters say the same.
        camera.serialNumber = OnvifIdentity::serialNumber(identity(parameters, "txSerial"), camera.id);
        camera.hardwareId = OnvifIdentity::hardwareId(identity(parameters, "txHwID"), camera.id);
        camera.signalPresent = session->signal().present;
        for (int n = 0; n < CameraSession::kEncoders; ++n) {
            OnvifCamera::Profile profile;
            profile.encoder = n;
            if (!describe(session->camera(), n, profile))
                continue;
            profile.streamUri = addresses.streamUrl(camera.id, n);
            if (addresses.snapshotBase)
                profile.snapshotUri = *addresses.snapshotBase + "api/cameras/" + OnvifScopes::segment(camera.id)
                    + "/encoders/" + std::to_string(n) + "/snapshot.jpg";
            camera.profiles.push_back(profile);
        }
        cameras.push_back(std::move(camera));
    }
    events_.cameras(cameras);
    directory_.publish(std::move(cameras));
}

} // namespace qvhost
