#include "host/http/ByteRanges.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <unistd.h>

#include <httplib.h>

namespace qvhost {

namespace {

// The digits of text, or nothing when it holds anything else or too many.
std::optional<uint64_t> number(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The library's own mutable request: its handlers see it const, yet it owns
// the request for the whole exchange and reads the ranges after them.
httplib::Ranges& rangesOf(const httplib::Request& request)
{
    return const_cast<httplib::Request&>(request).ranges;
}

} // namespace

ByteRanges::Plan ByteRanges::resolve(const std::string& header, uint64_t size)
{
    static constexpr std::string_view kUnit = "bytes=";
    std::string_view text = trimmed(header);
    if (text.size() < kUnit.size() || !std::equal(kUnit.begin(), kUnit.end(), text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return {};
    text.remove_prefix(kUnit.size());

    std::vector<std::pair<uint64_t, uint64_t>> wanted;
    std::size_t listed = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = trimmed(text.substr(0, comma));
        if (!part.empty()) {
            if (++listed > kMaxRanges)
                return { Kind::unsatisfiable, {} };
            const std::size_t dash = part.find('-');
            if (dash == std::string_view::npos)
                return {};
            const auto first = number(trimmed(part.substr(0, dash)));
            const auto last = number(trimmed(part.substr(dash + 1)));
            if (first && (last || trimmed(part.substr(dash + 1)).empty())) {
                if (last && *last < *first)
                    return {}; // malformed: the header is ignored
                if (*first < size)
                    wanted.emplace_back(*first, std::min(last.value_or(size - 1), size - 1));
            } else if (!first && trimmed(part.substr(0, dash)).empty() && last) {
                // The last bytes of the file.
                if (*last > 0 && size > 0)
                    wanted.emplace_back(size - std::min(*last, size), size - 1);
            } else {
                return {};
            }
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (listed == 0)
        return {};
    if (wanted.empty())
        return { Kind::unsatisfiable, {} };

    std::sort(wanted.begin(), wanted.end());
    Plan plan { Kind::partial, {} };
    for (const auto& range : wanted) {
        if (!plan.ranges.empty() && range.first <= plan.ranges.back().second + 1)
            plan.ranges.back().second = std::max(plan.ranges.back().second, range.second);
        else
            plan.ranges.push_back(range);
    }
    return plan;
}

void ByteRanges::ignore(const httplib::Request& request)
{
    rangesOf(request).clear();
}

ByteRanges::Answer ByteRanges::answer(const httplib::Request& request, uint64_t size, const std::string& type)
{
    ignore(request);
    const Plan plan = request.has_header("Range") ? resolve(request.get_header_value("Range"), size) : Plan {};
    const std::string total = "/" + std::to_string(size);
    auto span = [&](const std::pair<uint64_t, uint64_t>& range) {
        return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.second) + total;
    };
    switch (plan.kind) {
    case Kind::whole:
        return { 200, type, {}, { { {}, 0, size } } };
    case Kind::unsatisfiable:
        return { 416, "application/json", { { "Content-Range", "bytes */" + std::to_string(size) } },
            { { R"({"error":"the range is outside the file"})", 0, 0 } } };
    case Kind::partial:
        break;
    }
    if (plan.ranges.size() == 1) {
        const auto [first, last] = plan.ranges.front();
        return { 206, type, { { "Content-Range", span(plan.ranges.front()) } }, { { {}, first, last - first + 1 } } };
    }
    // A boundary the file's bytes are unlikely to hold.
    std::random_device random;
    char boundary[24];
    std::snprintf(boundary, sizeof boundary, "%08x%08x", random(), random());
    Answer multipart { 206, std::string("multipart/byteranges; boundary=") + boundary, {}, {} };
    for (const auto& range : plan.ranges) {
        multipart.pieces.push_back({ std::string(multipart.pieces.empty() ? "" : "\r\n") + "--" + boundary
                + "\r\nContent-Type: " + type + "\r\nContent-Range: " + span(range) + "\r\n\r\n",
            0, 0 });
        multipart.pieces.push_back({ {}, range.first, range.second - range.first + 1 });
    }
    multipart.pieces.push_back({ std::string("\r\n--") + boundary + "--\r\n", 0, 0 });
    return multipart;
}

bool ByteRanges::write(const std::vector<Piece>& pieces, int fd, uint64_t offset, uint64_t length,
    const std::function<bool(const char*, std::size_t)>& sink)
{
    uint64_t at = 0;
    for (const Piece& piece : pieces) {
        if (offset >= at + piece.size()) {
            at += piece.size();
            continue;
        }
        const uint64_t within = offset - at;
        const uint64_t n = std::min(piece.size() - within, length);
        if (!piece.text.empty())
            return sink(piece.text.data() + within, static_cast<std::size_t>(n));
        char buffer[64 * 1024];
        const ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(std::min<uint64_t>(n, sizeof buffer)),
            static_cast<off_t>(piece.first + within));
        return got > 0 && sink(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

} // namespace qvhost
