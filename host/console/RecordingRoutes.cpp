#include "host/console/RecordingRoutes.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/http/ByteRanges.h"
#include "host/record/RecordingIndex.h"
#include "host/record/SegmentFiles.h"

namespace qvhost {

namespace {

using nlohmann::json;

std::string utcText(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// An open segment, kept open while the answer is sent: retention may remove
// the name meanwhile.
struct OpenFile {
    explicit OpenFile(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
    {
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

} // namespace

RecordingRoutes::RecordingRoutes(std::string outDir)
    : index_(std::move(outDir))
{
}

void RecordingRoutes::route(httplib::Server& server)
{
    server.Get("/api/recordings", [this](const httplib::Request& q, httplib::Response& r) { list(q, r); });
    playback_.route(server);
    server.Get("/api/recordings/([^/]+)/([0-9]+)/([^/]+\\.mp4)",
        [this](const httplib::Request& q, httplib::Response& r) { segment(q, r); });
}

void RecordingRoutes::list(const httplib::Request& request, httplib::Response& response)
{
    // A count of rows: digits only, bounded.
    const auto count = [&](const char* name, std::size_t otherwise, std::size_t most) -> std::optional<std::size_t> {
        if (!request.has_param(name))
            return otherwise;
        const std::string text = request.get_param_value(name);
        if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit))
            return std::nullopt;
        return std::min<std::size_t>(std::stoul(text), most);
    };
    const auto limit = count("limit", kDefaultRows, kMaxRows);
    const auto offset = count("offset", 0, SIZE_MAX);
    if (!limit || !offset) {
        response.status = 400;
        response.set_content(json { { "error", "limit and offset are counts of rows" } }.dump(), "application/json");
        return;
    }
    const RecordingIndex::Page page = index_.finished(*offset, *limit);
    json segments = json::array();
    for (const RecordingIndex::Row& row : page.rows) {
        const SegmentIndex::Entry& e = row.entry;
        segments.push_back({ { "camera", row.camera }, { "encoder", row.encoder }, { "name", e.name },
            { "start", utcText(SegmentFiles::startOf(e.name).value_or(0)) }, { "seconds", e.seconds() },
            { "bytes", e.bytes },
            { "url", "/api/recordings/" + row.camera + "/" + std::to_string(row.encoder) + "/" + e.name } });
    }
    response.set_content(
        json { { "segments", segments }, { "total", page.total }, { "offset", *offset }, { "limit", *limit } }.dump(),
        "application/json");
}

void RecordingRoutes::segment(const httplib::Request& request, httplib::Response& response)
{
    const auto found = index_.find(request.matches[1], request.matches[2], request.matches[3]);
    auto file = found ? std::make_shared<OpenFile>(found->path) : nullptr;
    if (!file || file->fd < 0) {
        response.status = 404;
        response.set_content(json { { "error", "unknown segment" } }.dump(), "application/json");
        return;
    }
    const off_t size = ::lseek(file->fd, 0, SEEK_END);
    if (request.has_param("download"))
        response.set_header("Content-Disposition", "attachment; filename=\"" + found->entry.name + "\"");
    response.set_header("Accept-Ranges", "bytes");
    auto answer
        = std::make_shared<ByteRanges::Answer>(ByteRanges::answer(request, static_cast<uint64_t>(size), "video/mp4"));
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers)
        response.set_header(name, value);
    if (answer->status == 416) {
        response.set_content(answer->pieces.front().text, answer->contentType);
        return;
    }
    uint64_t total = 0;
    for (const ByteRanges::Piece& piece : answer->pieces)
        total += piece.size();
    response.set_content_provider(static_cast<std::size_t>(total), answer->contentType,
        [file, answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return ByteRanges::write(answer->pieces, file->fd, offset, length,
                [&sink](const char* data, std::size_t n) { return sink.write(data, n); });
        });
}

} // namespace qvhost
