#include "host/console/ConsoleServer.h"

#include <regex>

#include <httplib.h>

#include "host/base/ExclusiveBind.h"
#include "host/console/CameraSettings.h"
#include "host/console/ConsolePage.h"
#include "host/http/ByteRanges.h"
#include "host/http/GuardedHttpServer.h"
#include "host/http/GuardedHttpsServer.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";
// The camera id as a path segment; the encoder number.
constexpr const char* kCameraPath = "/api/cameras/([^/]+)";

void answer(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    // Texts from the plug-in need not be UTF-8: they are shown, not refused.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void refuse(httplib::Response& response, int status, const std::string& message)
{
    answer(response, status, { { "error", message } });
}

// A request without a body is read once its headers are.
bool hasBody(const httplib::Request& request)
{
    return request.has_header("Transfer-Encoding")
        || (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

std::optional<std::string> header(const httplib::Request& request, const char* name)
{
    if (!request.has_header(name))
        return std::nullopt;
    return request.get_header_value(name);
}

} // namespace

ConsoleServer::ConsoleServer(
    std::string address, int port, std::optional<AuthFile::Credentials> credentials, Security security)
    : address_(std::move(address))
    , port_(port)
    , security_(std::move(security))
    , connections_(security_.limits)
    , guard_(HostPolicy(address_, port_, tls(), credentials ? security_.allowHosts : std::vector<std::string> {}),
          credentials ? std::optional<BasicAuth>(BasicAuth(*credentials)) : std::nullopt,
          security_.logins ? security_.logins : std::make_shared<LoginThrottle>())
    , limits_({ { "POST", std::string(kCameraPath) + "/params", kFormBytes } })
{
}

ConsoleServer::~ConsoleServer()
{
    stop();
}

std::string ConsoleServer::url() const
{
    const bool ipv6 = address_.find(':') != std::string::npos;
    return std::string(tls() ? "https://" : "http://") + (ipv6 ? "[" + address_ + "]" : address_) + ":"
        + std::to_string(port_) + "/";
}

bool ConsoleServer::start(std::string* error)
{
    // Each live viewer holds its connection for as long as it watches.
    std::size_t held = 0;
    for (const HttpRoutes* routes : extraRoutes_)
        held += routes->connections();
    connections_.widen(held);
    bool bound = false;
    if (tls()) {
        auto server = std::make_unique<GuardedHttpsServer>(connections_, security_.tlsCertificate, security_.tlsKey);
        if (!server->is_valid()) {
            if (error)
                *error = "cannot use the certificate " + security_.tlsCertificate + " with the key " + security_.tlsKey;
            return false;
        }
        GuardedHttpsServer& https = *server;
        server_ = std::move(server);
        route();
        bound = https.bindExclusive(address_, port_);
    } else {
        auto server = std::make_unique<GuardedHttpServer>(connections_);
        GuardedHttpServer& http = *server;
        server_ = std::move(server);
        route();
        bound = http.bindExclusive(address_, port_);
    }
    if (!bound) {
        if (error)
            *error = ExclusiveBind::failure(address_, port_) + " (in use, or not an address of this machine)";
        server_.reset();
        return false;
    }
    connections_.startWatch();
    thread_.start(*server_);
    return true;
}

void ConsoleServer::stop()
{
    if (!server_)
        return;
    // Slow and idle clients end now rather than at their timeouts.
    connections_.closeAll();
    thread_.stop();
    connections_.stopWatch();
    server_.reset();
}

void ConsoleServer::publish(
    const std::vector<const CameraSession*>& sessions, std::chrono::steady_clock::duration elapsed)
{
    model_.publish(sessions, elapsed);
}

void ConsoleServer::route()
{
    httplib::Server& s = *server_;
    s.set_default_headers({ { "Cache-Control", "no-store" }, { "X-Content-Type-Options", "nosniff" },
        { "Content-Security-Policy", "default-src 'self'; media-src 'self' blob:; frame-ancestors 'none'" },
        { "Referrer-Policy", "no-referrer" } });
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                           : httplib::Server::HandlerResponse::Handled;
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const int status = RequestLimits::libraryStatus(response.status);
        refuse(response, status, status == 404 ? "not found" : status == 413 ? "the body is too large" : "refused");
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        refuse(response, 500, "internal error");
    });

    s.Get("/", [this](const httplib::Request& q, httplib::Response& r) { page(q, r); });
    s.Get("/console.js", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(ConsolePage::script()), "text/javascript; charset=utf-8");
    });
    s.Get("/console.css", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(ConsolePage::style()), "text/css; charset=utf-8");
    });
    s.Get("/api/cameras", [this](const httplib::Request&, httplib::Response& r) { cameras(r); });
    s.Get(std::string(kCameraPath) + "/encoders/([0-9]+)/snapshot.jpg",
        [this](const httplib::Request& q, httplib::Response& r) { snapshot(q, r); });
    s.Get(std::string(kCameraPath) + "/params",
        [this](const httplib::Request& q, httplib::Response& r) { readParams(q, r); });
    s.Post(std::string(kCameraPath) + "/params",
        [this](const httplib::Request& q, httplib::Response& r) { writeParams(q, r); });
    for (HttpRoutes* routes : extraRoutes_)
        routes->route(s);
}

bool ConsoleServer::admitted(const httplib::Request& request, httplib::Response& response)
{
    ByteRanges::ignore(request);
    if (!hasBody(request))
        connections_.served(ConnectionGuard::current());
    if (const RequestLimits::Verdict hosts = RequestLimits::hosts(request); !hosts.passed()) {
        refuse(response, hosts.status, hosts.message);
        return false;
    }
    static const std::regex kSnapshot(std::string(kCameraPath) + "/encoders/[^/]+/snapshot\\.jpg");
    const RequestGuard::Verdict verdict = guard_.check({ request.method, header(request, "Host"),
        header(request, "Origin"), request.get_header_value("Authorization"), request.remote_addr,
        std::regex_match(request.path, kSnapshot) ? LoginThrottle::Door::snapshot : LoginThrottle::Door::console });
    if (!verdict.passed()) {
        RequestLimits::leaveUnread(request);
        for (const auto& [name, value] : verdict.headers)
            response.set_header(name, value);
        refuse(response, verdict.status, verdict.message);
        return false;
    }
    if (notAllowed(request, response)) {
        RequestLimits::leaveUnread(request);
        return false;
    }
    if (const RequestLimits::Verdict body = limits_.check(request); !body.passed()) {
        refuse(response, body.status, body.message);
        return false;
    }
    return true;
}

bool ConsoleServer::notAllowed(const httplib::Request& request, httplib::Response& response) const
{
    // Nothing here is replaced or removed: answered before any body is
    // read.
    if (request.method != "PUT" && request.method != "DELETE" && request.method != "PATCH")
        return false;
    static const std::regex kWritable(std::string(kCameraPath) + "/params");
    response.set_header("Allow", std::regex_match(request.path, kWritable) ? "GET, HEAD, POST" : "GET, HEAD");
    refuse(response, 405, "method not allowed");
    return true;
}

void ConsoleServer::page(const httplib::Request&, httplib::Response& response) const
{
    std::string html(ConsolePage::html());
    static constexpr std::string_view kSlot = "{{token}}";
    if (const auto at = html.find(kSlot); at != std::string::npos)
        html.replace(at, kSlot.size(), token_.text());
    response.set_content(html, "text/html; charset=utf-8");
}

void ConsoleServer::cameras(httplib::Response& response) const
{
    answer(response, 200, model_.toJson());
}

void ConsoleServer::snapshot(const httplib::Request& request, httplib::Response& response)
{
    const std::string id = request.matches[1];
    const std::string encoder = request.matches[2];
    if (!model_.camera(id))
        return refuse(response, 404, "unknown camera");
    if (encoder.size() != 1 || encoder[0] - '0' >= CameraSession::kEncoders)
        return refuse(response, 404, "unknown encoder");
    const auto jpeg = snapshots_.picture(id, encoder[0] - '0');
    if (!jpeg)
        return refuse(response, 404, "no keyframe yet");
    response.set_content(reinterpret_cast<const char*>(jpeg->data()), jpeg->size(), "image/jpeg");
}

void ConsoleServer::readParams(const httplib::Request& request, httplib::Response& response) const
{
    const auto camera = model_.camera(request.matches[1]);
    if (!camera)
        return refuse(response, 404, "unknown camera");
    if (!camera->parameters)
        return refuse(response, 404, "the camera has no parameters");
    const CameraSettings::Answer result = CameraSettings(camera->id, *camera->parameters).describe();
    answer(response, result.status, result.body);
}

void ConsoleServer::writeParams(const httplib::Request& request, httplib::Response& response)
{
    connections_.served(ConnectionGuard::current());
    if (limits_.oversized(request))
        return refuse(response, 413, "the body is too large");
    // The form's fields come from the body alone: a token in the address
    // would end up in logs and histories.
    httplib::Params form;
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        httplib::detail::parse_query_text(request.body, form);
    // The token first: a request from another site learns nothing, not
    // even which cameras exist.
    if (form.count("token") != 1 || !token_.matches(form.find("token")->second))
        return refuse(response, 403, "the request lacks the console's token");
    const auto camera = model_.camera(request.matches[1]);
    if (!camera)
        return refuse(response, 404, "unknown camera");
    if (!camera->parameters)
        return refuse(response, 404, "the camera has no parameters");
    CameraSettings::Fields fields;
    for (const auto& [key, value] : form)
        if (key != "token")
            fields.emplace_back(key, value);
    ite::MutexLocker lock(changeMutex_);
    const CameraSettings::Answer result = CameraSettings(camera->id, *camera->parameters, desired_).apply(fields);
    if (settingsCommitted_ && result.body.value("committed", false)) {
        std::string names;
        for (const auto& [key, value] : fields)
            names += (names.empty() ? "" : ", ") + key;
        settingsCommitted_(camera->id, names);
    }
    answer(response, result.status, result.body);
}

} // namespace qvhost
