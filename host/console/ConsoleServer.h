#pragma once
// The web console of qvhost run: a page with the live camera table, a
// snapshot of every encoder and each camera's settings form, and the JSON
// endpoints behind it, served on the server's own threads.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/AuthFile.h"
#include "host/console/KeyframeStore.h"
#include "host/console/SnapshotCache.h"
#include "host/http/ConnectionGuard.h"
#include "host/http/HttpRoutes.h"
#include "host/http/RequestGuard.h"
#include "host/http/RequestLimits.h"
#include "host/http/RequestToken.h"
#include "host/http/ServerThread.h"
#include "host/session/ConsoleModel.h"
#include "platform/Mutex.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class DesiredSettings;

class ConsoleServer {
public:
    // The settings form's body, at most.
    static constexpr std::size_t kFormBytes = 16 * 1024;

    struct Security {
        // Further names the console answers for (a site's name for the
        // machine); only with credentials.
        std::vector<std::string> allowHosts;
        // Both set: HTTPS with this certificate chain and key (PEM files).
        std::string tlsCertificate;
        std::string tlsKey;
        ConnectionGuard::Limits limits;
        // Failed logins counted with the other doors'; null: the console's
        // own.
        std::shared_ptr<LoginThrottle> logins;
    };

    // With credentials, every request needs them (HTTP basic
    // authentication).
    ConsoleServer(
        std::string address, int port, std::optional<AuthFile::Credentials> credentials, Security security = {});
    // Stops the server if it still runs.
    ~ConsoleServer();

    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Adds requests served by another class; before start(). The routes
    // outlive the server.
    void add(HttpRoutes& routes) { extraRoutes_.push_back(&routes); }
    // Where the settings the cameras took are recorded; before start().
    void keepDesired(DesiredSettings& desired) { desired_ = &desired; }
    // Called with the camera's id and the names of the fields changed
    // whenever the settings form commits a change, on the server's thread
    // with the change mutex held: it must not wait; before start().
    using SettingsCommitted = std::function<void(const std::string& camera, const std::string& fields)>;
    void onSettingsCommitted(SettingsCommitted listener) { settingsCommitted_ = std::move(listener); }
    // What the console shows, for the routes that report it.
    const ConsoleModel& model() const { return model_; }

    // Binds and starts serving; false with *error when the address cannot
    // be bound.
    bool start(std::string* error);
    // Ends the server's threads: no request reaches a camera afterwards.
    void stop();

    // Where the encoder threads hand their frames.
    FrameSink& sink() { return keyframes_; }
    // Takes the figures of the run, on the main thread once a tick.
    void publish(const std::vector<const CameraSession*>& sessions, std::chrono::steady_clock::duration elapsed);

    // "http://ADDRESS:PORT/" ("https://" with TLS).
    std::string url() const;

private:
    void route();
    bool tls() const { return !security_.tlsCertificate.empty(); }
    bool admitted(const httplib::Request& request, httplib::Response& response);
    // Answers 405 for the methods the console has no use for; false for
    // the others.
    bool notAllowed(const httplib::Request& request, httplib::Response& response) const;
    void page(const httplib::Request& request, httplib::Response& response) const;
    void cameras(httplib::Response& response) const;
    void snapshot(const httplib::Request& request, httplib::Response& response);
    void readParams(const httplib::Request& request, httplib::Response& response) const;
    void writeParams(const httplib::Request& request, httplib::Response& response);

    const std::string address_;
    const int port_;
    const Security security_;
    ConnectionGuard connections_;
    RequestGuard guard_;
    const RequestLimits limits_;
    const RequestToken token_;
    ConsoleModel model_;
    std::vector<HttpRoutes*> extraRoutes_;
    SettingsCommitted settingsCommitted_;
    KeyframeStore keyframes_;
    SnapshotCache snapshots_ { keyframes_ };
    // Orders the changes: one client's writes and commit reach the plug-in
    // before the next client's begin. Held across the plug-in's parameter
    // calls, whose own locks nest inside it; no other mutex of the console
    // is taken under it.
    ite::Mutex changeMutex_;
    DesiredSettings* desired_ = nullptr;
    std::unique_ptr<httplib::Server> server_;
    ServerThread thread_;
};

} // namespace qvhost
