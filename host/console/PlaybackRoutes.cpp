#include "host/console/PlaybackRoutes.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/base/UtcTime.h"
#include "host/record/RangeStream.h"
#include "host/record/RecordingIndex.h"
#include "host/record/WholeMp4.h"

namespace qvhost {

namespace {

using nlohmann::json;

void refuse(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    response.set_content(json { { "error", message } }.dump(), "application/json");
}

int64_t systemNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A decimal number of seconds, whole text or nothing.
std::optional<double> secondsOf(const std::string& text)
{
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.')
            return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

PlaybackRoutes::PlaybackRoutes(RecordingIndex& index, Now now)
    : index_(index)
    , now_(now ? std::move(now) : Now(systemNow))
{
}

void PlaybackRoutes::route(httplib::Server& server)
{
    server.Get("/api/recordings/encoders", [this](const httplib::Request&, httplib::Response& r) {
        json encoders = json::array();
        for (const auto& [camera, encoder] : index_.encoders())
            encoders.push_back({ { "camera", camera }, { "encoder", encoder } });
        r.set_content(json { { "encoders", encoders } }.dump(), "application/json");
    });
    server.Get("/api/recordings/([^/]+)/([0-9]+)/spans",
        [this](const httplib::Request& q, httplib::Response& r) { spans(q, r); });
    server.Get(
        "/api/recordings/([^/]+)/([0-9]+)/get", [this](const httplib::Request& q, httplib::Response& r) { get(q, r); });
}

bool PlaybackRoutes::timeOf(
    const httplib::Request& request, const char* name, std::optional<int64_t>& time, httplib::Response& response) const
{
    if (!request.has_param(name))
        return true;
    const std::string text = request.get_param_value(name);
    time = UtcTime::parse(text);
    if (!time) {
        refuse(response, 400, std::string(name) + " is not an RFC 3339 time such as 2026-12-25T14:05:00Z");
        return false;
    }
    if (*time < 0) {
        refuse(response, 400, std::string(name) + " is before 1970");
        return false;
    }
    if (*time > now_() + kMaxAheadUs) {
        refuse(response, 400, std::string(name) + " is more than a year ahead of the host's clock");
        return false;
    }
    return true;
}

void PlaybackRoutes::spans(const httplib::Request& request, httplib::Response& response) const
{
    std::optional<int64_t> start, end;
    if (!timeOf(request, "start", start, response) || !timeOf(request, "end", end, response))
        return;
    if (start && end && *end <= *start)
        return refuse(response, 400, "the end is not after the start");
    const auto found = index_.spans(request.matches[1], request.matches[2], start.value_or(0), end.value_or(INT64_MAX));
    if (!found)
        return refuse(response, 404, "no recordings of that camera and encoder");
    json spans = json::array();
    for (const SegmentIndex::Span& s : *found)
        spans.push_back({ { "start", UtcTime::format(s.startUs) }, { "end", UtcTime::format(s.endUs) },
            { "seconds", double(s.endUs - s.startUs) / 1e6 } });
    response.set_content(json { { "camera", std::string(request.matches[1]) },
                             { "encoder", std::stoi(request.matches[2]) }, { "spans", spans } }
                             .dump(),
        "application/json");
}

void PlaybackRoutes::get(const httplib::Request& request, httplib::Response& response) const
{
    std::optional<int64_t> start;
    if (!timeOf(request, "start", start, response))
        return;
    if (!start)
        return refuse(response, 400, "start is missing");
    if (!request.has_param("duration"))
        return refuse(response, 400, "duration is missing");
    const auto seconds = secondsOf(request.get_param_value("duration"));
    if (!seconds)
        return refuse(response, 400, "duration is not a number of seconds");
    if (*seconds <= 0)
        return refuse(response, 400, "duration is not above zero");
    if (*seconds * 1e6 > double(kMaxDurationUs))
        return refuse(response, 400,
            "duration is longer than " + std::to_string(kMaxDurationUs / 3600000000)
                + " hours, the most one request gets");
    const std::string format = request.has_param("format") ? request.get_param_value("format") : "fmp4";
    if (format != "fmp4" && format != "mp4")
        return refuse(response, 400, "format is none of fmp4 and mp4");
    const int64_t end = *start + int64_t(std::llround(*seconds * 1e6));

    const auto found = index_.segments(request.matches[1], request.matches[2], *start, end);
    if (!found)
        return refuse(response, 404, "no recordings of that camera and encoder");
    std::vector<RangeStream::Segment> segments;
    for (const RecordingIndex::Segment& s : *found)
        segments.push_back({ s.path, s.entry.originUs });
    auto stream = std::make_shared<RangeStream>(std::move(segments), *start, end);
    if (!stream->begin())
        return refuse(
            response, 404, "no recording between " + UtcTime::format(*start) + " and " + UtcTime::format(end));
    response.set_header("X-Recording-Start", UtcTime::format(stream->firstUs()));
    if (request.has_param("download")) {
        std::string name = std::string(request.matches[1]) + "-" + std::string(request.matches[2]) + "-"
            + UtcTime::format(stream->firstUs()) + ".mp4";
        for (char& c : name)
            if (c == ':')
                c = '-';
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    }
    if (format == "mp4") {
        auto whole = std::make_shared<WholeMp4>(*stream);
        if (whole->empty())
            return refuse(
                response, 404, "no recording between " + UtcTime::format(*start) + " and " + UtcTime::format(end));
        response.set_content_provider(std::size_t(whole->size()), "video/mp4",
            [whole](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return whole->writeAt(
                    offset, length, [&](const char* data, std::size_t n) { return sink.write(data, n); });
            });
        return;
    }
    response.set_chunked_content_provider("video/mp4", [stream](std::size_t, httplib::DataSink& sink) {
        bool refused = false;
        const bool more = stream->next([&](const char* data, std::size_t n) {
            refused = !sink.write(data, n);
            return !refused;
        });
        if (refused)
            return false;
        if (!more)
            sink.done();
        return true;
    });
}

} // namespace qvhost
