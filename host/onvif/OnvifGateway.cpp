#include "host/onvif/OnvifGateway.h"

#include <algorithm>
#include <cmath>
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
        profile.maxFrameRate = resolutions[0].maxFps;
        for (int i = 0; i < std::min(count, 8); ++i)
            profile.resolutions.push_back({ resolutions[i].width, resolutions[i].height });
    }
    int bitrate = 0;
    if (encoder->getMaxBitrate(&bitrate) == qvcip::NoError) {
        profile.bitrateKbps = bitrate;
        profile.maxBitrateKbps = bitrate;
    }
    encoder->releaseRef();
    return known;
}

// What the stream shows stands over the encoder's own figures: the
// encoders give their source's frame rate and their highest bit rate, not
// what they send.
void measured(const StreamFacts::Facts& facts, OnvifCamera::Profile& profile)
{
    profile.h264Profile = StreamFacts::profileName(facts.profileIdc);
    if (facts.levelIdc > 0)
        profile.level = StreamFacts::levelName(facts.levelIdc);
    profile.gopLength = facts.gopLength;
    if (facts.framesPerSecond > 0.0)
        profile.frameRate = static_cast<float>(facts.framesPerSecond);
    if (facts.kbitPerSecond > 0.0)
        profile.bitrateKbps = std::max(1, static_cast<int>(std::lround(facts.kbitPerSecond)));
}

} // namespace

// The media services' changes reach the event service's subscribers, then
// whoever else was to hear of them.
MediaControl::Options OnvifGateway::announced(MediaControl::Options media)
{
    media.onChange = [this, then = std::move(media.onChange)](const MediaControl::Change& change) {
        if (change.kind == "Profile")
            events_.profileChanged(change.camera, change.token);
        else
            events_.configurationChanged(
                change.camera, change.token, change.kind == "VideoEncoderConfiguration" ? "VideoEncoder" : change.kind);
        if (then)
            then(change);
    };
    return media;
}

OnvifGateway::OnvifGateway(Options options)
    : options_(std::move(options))
    , media_(announced(options_.media))
    , server_(options_.address, options_.port, options_.credentials, directory_, options_.logins, options_.replays,
          &events_, &media_)
{
    if (options_.recordings && options_.replayUrl)
        server_.offerRecordings(*options_.recordings, options_.replayUrl);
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
        camera.object = &session->camera();
        camera.parameters = session->parameters();
        media_.profiles().adopt(camera.id, state.mediaProfiles(camera.id));
        for (int n = 0; n < CameraSession::kEncoders; ++n) {
            OnvifCamera::Profile profile;
            profile.encoder = n;
            if (!describe(session->camera(), n, profile))
                continue;
            if (const auto facts = facts_.facts(camera.id, n))
                measured(*facts, profile);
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

bool OnvifGateway::keep(StateStore& state)
{
    bool changed = false;
    for (const auto& [camera, profiles] : media_.profiles().takeChanges())
        changed = state.setMediaProfiles(camera, profiles) || changed;
    return changed;
}

} // namespace qvhost
