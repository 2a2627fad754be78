#include "host/console/ConsoleServer.h"

#include <httplib.h>

#include "host/console/CameraSettings.h"
#include "host/console/ConsolePage.h"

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

} // namespace

ConsoleServer::ConsoleServer(std::string address, int port, std::optional<AuthFile::Credentials> credentials)
    : address_(std::move(address))
    , port_(port)
    , auth_(credentials ? std::optional<BasicAuth>(BasicAuth(*credentials)) : std::nullopt)
{
}

ConsoleServer::~ConsoleServer()
{
    stop();
}

std::string ConsoleServer::url() const
{
    const bool ipv6 = address_.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_) + "/";
}

bool ConsoleServer::start(std::string* error)
{
    server_ = std::make_unique<httplib::Server>();
    route();
    if (!server_->bind_to_port(address_, port_)) {
        if (error)
            *error = "cannot listen on " + address_ + " port " + std::to_string(port_);
        server_.reset();
        return false;
    }
    thread_.start(*server_);
    return true;
}

void ConsoleServer::stop()
{
    if (!server_)
        return;
    thread_.stop();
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
    // A stop waits for every connection's thread: an idle or a slow client
    // holds the end of the run back by these at most.
    s.set_keep_alive_timeout(1);
    s.set_read_timeout(2);
    s.set_write_timeout(2);
    s.set_payload_max_length(64 * 1024);
    // The page's requests keep the default pool; each live viewer holds a
    // thread for as long as it watches.
    unsigned long threads = CPPHTTPLIB_THREAD_POOL_COUNT;
    for (const ConsoleRoutes* routes : extraRoutes_)
        threads += routes->connections();
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.set_default_headers({ { "Cache-Control", "no-store" }, { "X-Content-Type-Options", "nosniff" },
        { "Content-Security-Policy", "default-src 'self'; media-src 'self' blob:; frame-ancestors 'none'" },
        { "Referrer-Policy", "no-referrer" } });
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return authorized(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                             : httplib::Server::HandlerResponse::Handled;
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, response.status, response.status == 404 ? "not found" : "refused");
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
    for (ConsoleRoutes* routes : extraRoutes_)
        routes->route(s);
}

bool ConsoleServer::authorized(const httplib::Request& request, httplib::Response& response) const
{
    if (!auth_ || auth_->accepts(request.get_header_value("Authorization")))
        return true;
    response.set_header("WWW-Authenticate", BasicAuth::kChallenge);
    refuse(response, 401, "authentication required");
    return false;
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
    // The token first: a request from another site learns nothing, not
    // even which cameras exist.
    if (request.get_param_value_count("token") != 1 || !token_.matches(request.get_param_value("token")))
        return refuse(response, 403, "the request lacks the console's token");
    const auto camera = model_.camera(request.matches[1]);
    if (!camera)
        return refuse(response, 404, "unknown camera");
    if (!camera->parameters)
        return refuse(response, 404, "the camera has no parameters");
    CameraSettings::Fields fields;
    for (const auto& [key, value] : request.params)
        if (key != "token")
            fields.emplace_back(key, value);
    std::lock_guard lock(changeMutex_);
    const CameraSettings::Answer result = CameraSettings(camera->id, *camera->parameters).apply(fields);
    answer(response, result.status, result.body);
}

} // namespace qvhost
