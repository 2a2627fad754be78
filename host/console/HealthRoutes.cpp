#include "host/console/HealthRoutes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/health/LinkMonitor.h"

namespace qvhost {

namespace {

using nlohmann::json;

constexpr int64_t kHourMs = 3'600'000;
constexpr std::size_t kMaxEvents = 2000;

void answer(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

} // namespace

HealthRoutes::HealthRoutes(const LinkMonitor& monitor)
    : monitor_(monitor)
{
}

void HealthRoutes::route(httplib::Server& server)
{
    server.Get(
        "/api/health", [this](const httplib::Request&, httplib::Response& r) { answer(r, 200, monitor_.summary()); });
    server.Get("/api/cameras/([^/]+)/link", [this](const httplib::Request& q, httplib::Response& r) { history(q, r); });
    server.Get("/api/events", [this](const httplib::Request& q, httplib::Response& r) { events(q, r); });
}

void HealthRoutes::history(const httplib::Request& request, httplib::Response& response) const
{
    const std::string span = request.has_param("span") ? request.get_param_value("span") : "hour";
    if (span != "hour" && span != "day")
        return answer(response, 400, { { "error", "span is hour or day" } });
    json body = monitor_.history(request.matches[1], span == "day" ? 24 * kHourMs : kHourMs);
    if (body.is_null())
        return answer(response, 404, { { "error", "unknown camera" } });
    body["span"] = span;
    answer(response, 200, body);
}

void HealthRoutes::events(const httplib::Request& request, httplib::Response& response) const
{
    EventLog::Filter filter;
    filter.camera = request.get_param_value("camera");
    if (const std::string kind = request.get_param_value("kind"); !kind.empty()) {
        filter.kind = LinkEvent::kindNamed(kind);
        if (!filter.kind)
            return answer(response, 400, { { "error", "unknown kind " + kind } });
    }
    if (const std::string limit = request.get_param_value("limit"); !limit.empty()) {
        const unsigned long n = std::strtoul(limit.c_str(), nullptr, 10);
        filter.limit = std::min<std::size_t>(n == 0 ? 1 : n, kMaxEvents);
    }
    answer(response, 200, { { "events", monitor_.events(filter) } });
}

} // namespace qvhost
