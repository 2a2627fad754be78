#include "host/console/ClipRoutes.h"

#include <cctype>
#include <ctime>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/record/ClipKeeper.h"
#include "host/session/ConsoleModel.h"

namespace qvhost {

namespace {

using nlohmann::json;

void answer(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

} // namespace

ClipRoutes::ClipRoutes(ClipKeeper& keeper, const ConsoleModel& cameras, int encoders, Now now)
    : keeper_(keeper)
    , cameras_(cameras)
    , encoders_(encoders)
    , now_(std::move(now))
{
}

void ClipRoutes::route(httplib::Server& server)
{
    server.Post("/api/cameras/([^/]+)/clip", [this](const httplib::Request& q, httplib::Response& r) { clip(q, r); });
}

std::optional<std::chrono::system_clock::time_point> ClipRoutes::parseTime(const std::string& text)
{
    std::tm utc {};
    const char* rest = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    if (!rest || text.size() < 20 || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    int64_t micros = 0;
    if (*rest == '.') {
        int64_t scale = 100000;
        for (++rest; std::isdigit(static_cast<unsigned char>(*rest)); ++rest, scale /= 10)
            micros += scale * (*rest - '0');
    }
    if (std::string(rest) != "Z" || utc.tm_year < 70)
        return std::nullopt;
    const std::time_t seconds = ::timegm(&utc);
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::microseconds(micros));
}

void ClipRoutes::clip(const httplib::Request& request, httplib::Response& response)
{
    const std::string id = request.matches[1];
    if (!cameras_.camera(id)) {
        answer(response, 404, { { "error", "unknown camera" } });
        return;
    }
    int encoder = ClipKeeper::kAllEncoders;
    if (request.has_param("encoder")) {
        const std::string text = request.get_param_value("encoder");
        if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + encoders_) {
            answer(response, 400, { { "error", "encoder must be 0 to " + std::to_string(encoders_ - 1) } });
            return;
        }
        encoder = text[0] - '0';
    }
    const auto now = now_();
    auto at = std::optional(now);
    if (request.has_param("time"))
        at = parseTime(request.get_param_value("time"));
    if (!at) {
        answer(response, 400, { { "error", "time must be a UTC time such as 2026-12-25T14:05:00Z" } });
        return;
    }
    if (*at > now + kLatest || *at < now - kEarliest) {
        answer(response, 400, { { "error", "time must be within the last hour" } });
        return;
    }
    keeper_.request(id, encoder, *at);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at->time_since_epoch()).count();
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    answer(response, 202,
        { { "camera", id }, { "encoder", encoder == ClipKeeper::kAllEncoders ? json(nullptr) : json(encoder) },
            { "time", text } });
}

} // namespace qvhost
