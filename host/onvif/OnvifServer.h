#pragma once
// The device and media services of every camera over HTTP, at
// http://ADDRESS:PORT/onvif/<camera>/{device_service,media_service,
// media2_service}, served on the server's own threads from the cameras the
// directory holds.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/base/AuthFile.h"
#include "host/http/ConnectionGuard.h"
#include "host/http/LoginThrottle.h"
#include "host/http/RequestLimits.h"
#include "host/http/ServerThread.h"
#include "host/onvif/EventBroker.h"
#include "host/onvif/HttpDigestCheck.h"
#include "host/onvif/MediaControl.h"
#include "host/onvif/OnvifDirectory.h"
#include "host/onvif/RecordingSearches.h"
#include "host/onvif/UsernameTokenCheck.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class RecordingIndex;

class OnvifServer {
public:
    // Requests larger than this get a fault unread.
    static constexpr std::size_t kMaxRequestBytes = 64 * 1024;

    // With credentials, every request but the pre-authentication ones
    // (the device's time, capabilities, services, host name...) needs a
    // UsernameToken with their digest, or HTTP digest authentication; a
    // token's nonce passes once unless replays says otherwise. Failed
    // logins count in logins with the other doors' (null: the server's own).
    // The event service's subscriptions are in events (null: the server's
    // own). The media services change cameras through media (null: they
    // only describe them).
    OnvifServer(std::string address, int port, std::optional<AuthFile::Credentials> credentials,
        const OnvifDirectory& directory, std::shared_ptr<LoginThrottle> logins = nullptr,
        UsernameTokenCheck::Replays replays = UsernameTokenCheck::Replays::refused, EventBroker* events = nullptr,
        MediaControl* media = nullptr);
    ~OnvifServer();
    OnvifServer(const OnvifServer&) = delete;
    OnvifServer& operator=(const OnvifServer&) = delete;

    // Binds and starts serving; false with error set when the address
    // cannot be bound.
    bool start(std::string& error);
    void stop();

    // Offers each camera's recordings in the index (its encoders' folders)
    // through the recording search and replay services, replayed at
    // replayUrl's address; before start().
    using ReplayUrl = std::function<std::string(const std::string& camera, int encoder)>;
    void offerRecordings(RecordingIndex& index, ReplayUrl replayUrl);

    int port() const { return port_; }
    // Whether WS-Discovery answers for the cameras, as GetDiscoveryMode says.
    void setDiscoverable(bool discoverable) { discoverable_ = discoverable; }
    // "http://ADDRESS:PORT/".
    std::string url() const;
    // "http://ADDRESS:PORT/onvif/<camera>/device_service" for address, or
    // for the server's own address when address is empty.
    std::string deviceUrl(const std::string& camera, const std::string& address = {}) const;

private:
    // The framing checks before a body is read; false when answered.
    bool admitted(const httplib::Request& request, httplib::Response& response);
    void serve(const httplib::Request& request, httplib::Response& response);
    // The HTTP digest of a request that has an Authorization header, before
    // its body is parsed; false when refused (answered).
    bool digestAccepted(const httplib::Request& request, httplib::Response& response);
    // The UsernameToken of a parsed request; false when refused (answered).
    bool tokenAccepted(
        const httplib::Request& request, const SoapRequest::UsernameToken& token, httplib::Response& response);
    // A 401 with a new digest challenge.
    void challenge(httplib::Response& response, const std::string& why);
    // A 429 while the throttle holds the client back; false when it may go on.
    bool held(const httplib::Request& request, const std::string& user, httplib::Response& response);
    // The local address to name in the answers: the listening one, or the
    // one the connection came to when listening on every address.
    std::string addressFor(const httplib::Request& request) const;

    const std::string address_;
    int port_;
    const std::string user_; // empty without credentials
    std::atomic<bool> discoverable_ { false };
    const OnvifDirectory& directory_;
    MediaControl* const media_;
    std::unique_ptr<UsernameTokenCheck> tokens_;
    std::unique_ptr<HttpDigestCheck> digests_;
    const std::shared_ptr<LoginThrottle> logins_;
    RecordingIndex* recordings_ = nullptr;
    ReplayUrl replayUrl_;
    RecordingSearches searches_;
    std::unique_ptr<EventBroker> ownEvents_;
    EventBroker* const events_;
    ConnectionGuard connections_ { ConnectionGuard::Limits {} };
    const RequestLimits limits_;
    std::unique_ptr<httplib::Server> server_;
    ServerThread thread_;
};

} // namespace qvhost
