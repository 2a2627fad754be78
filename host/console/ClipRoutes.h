#pragma once
// POST /api/cameras/ID/clip: a clip around now, or around `time` (UTC, RFC
// 3339), of the camera's encoder `encoder` or of all of them, for a VMS or
// an alarm input. Behind the console's authentication like every other
// route; answered 202 once the request is taken, 400 for a bad time or
// encoder, 404 for a camera the console does not know.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/http/HttpRoutes.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class ClipKeeper;
class ConsoleModel;

class ClipRoutes : public HttpRoutes {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    // Requests further ahead or older than these are refused: the pre-roll
    // reaches back this far at most, and a clock years ahead is a mistake.
    static constexpr std::chrono::minutes kLatest { 1 };
    static constexpr std::chrono::hours kEarliest { 1 };

    ClipRoutes(ClipKeeper& keeper, const ConsoleModel& cameras, int encoders, Now now = std::chrono::system_clock::now);

    void route(httplib::Server& server) override;

    // "2026-12-25T14:05:00Z", with a fraction of a second or not; nothing
    // for anything else.
    static std::optional<std::chrono::system_clock::time_point> parseTime(const std::string& text);

private:
    void clip(const httplib::Request& request, httplib::Response& response);

    ClipKeeper& keeper_;
    const ConsoleModel& cameras_;
    const int encoders_;
    const Now now_;
};

} // namespace qvhost
