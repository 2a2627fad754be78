#pragma once
// Every camera of the run as a network camera: the device and media
// services over HTTP and WS-Discovery, fed on the main thread from the
// sessions once a tick.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/AuthFile.h"
#include "host/onvif/EventBroker.h"
#include "host/onvif/MediaControl.h"
#include "host/onvif/OnvifDirectory.h"
#include "host/onvif/OnvifServer.h"
#include "host/onvif/StreamFacts.h"
#include "host/onvif/WsDiscovery.h"

namespace qvhost {

class CameraSession;
class StateStore;

class OnvifGateway {
public:
    struct Options {
        std::string address;
        int port = 0;
        std::optional<AuthFile::Credentials> credentials;
        // Failed logins, counted with the other doors'.
        std::shared_ptr<LoginThrottle> logins {};
        // Whether a client may send one token again within its creation
        // window (clients that reuse a session's nonce).
        UsernameTokenCheck::Replays replays = UsernameTokenCheck::Replays::refused;
        // How changes are confirmed, and who hears of them.
        MediaControl::Options media {};
        // Both set: the recording search and replay services offer the
        // recordings of this index, replayed at these addresses.
        RecordingIndex* recordings = nullptr;
        OnvifServer::ReplayUrl replayUrl {};
    };

    // Where the cameras' media are: each stream's RTSP URL, and the web
    // console's URL when it serves the snapshots.
    struct Addresses {
        std::function<std::string(const std::string& camera, int encoder)> streamUrl;
        std::optional<std::string> snapshotBase;
    };

    explicit OnvifGateway(Options options);
    ~OnvifGateway();
    OnvifGateway(const OnvifGateway&) = delete;
    OnvifGateway& operator=(const OnvifGateway&) = delete;

    // Starts the HTTP services (false with error when their port cannot be
    // bound) and discovery (a warning line when it cannot start: the
    // services stay reachable by their address).
    bool start(std::string& error);
    // Says Bye for every camera and stops both.
    void stop();

    // Copies what the services tell of each camera, on the main thread:
    // its endpoint from the state, its identity from its advanced
    // parameters, its profiles from its encoders, the media's addresses
    // from addresses.
    void publish(
        const std::vector<const CameraSession*>& sessions, const StateStore& state, const Addresses& addresses);

    std::string deviceUrl(const std::string& camera) const { return server_.deviceUrl(camera); }

    // The event service's source: link events and the media's changes go
    // in here.
    EventBroker& events() { return events_; }
    // Where the encoders' frames go so that the services tell what the
    // streams really are.
    FrameSink& sink() { return facts_; }
    // Writes the profiles clients made or deleted since the last call into
    // state, on the main thread; true when it changed (and wants saving).
    bool keep(StateStore& state);

private:
    MediaControl::Options announced(MediaControl::Options media);

    const Options options_;
    OnvifDirectory directory_;
    EventBroker events_;
    StreamFacts facts_;
    MediaControl media_;
    OnvifServer server_;
    std::unique_ptr<WsDiscovery> discovery_;
};

} // namespace qvhost
