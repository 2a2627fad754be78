#include "host/http/RequestLimits.h"

#include <cctype>

#include <httplib.h>

#include "host/http/ConnectionStream.h"

namespace qvhost {

namespace {

// Room for the chunks' framing (sizes, extensions, line ends) beside their
// data; a client that sends its body in tiny chunks is refused.
std::size_t chunkedBudget(std::size_t maxBody)
{
    return 2 * maxBody + 1024;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The declared length; false when it is not a plain decimal number.
bool contentLength(const std::string& text, std::size_t& length)
{
    if (text.empty() || text.size() > 18)
        return false;
    length = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

} // namespace

RequestLimits::RequestLimits(const std::vector<Route>& routes)
{
    for (const Route& route : routes)
        routes_.push_back({ route.method, std::regex(route.path), route.maxBody });
}

std::size_t RequestLimits::maxBody(const httplib::Request& request) const
{
    for (const Compiled& route : routes_)
        if (route.method == request.method && std::regex_match(request.path, route.path))
            return route.maxBody;
    return 0;
}

bool RequestLimits::oversized(const httplib::Request& request) const
{
    return request.body.size() > maxBody(request);
}

void RequestLimits::leaveUnread(const httplib::Request& request)
{
    const bool body = request.has_header("Transfer-Encoding")
        || (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
    if (ConnectionStream* stream = ConnectionStream::current(); stream && body)
        stream->closeAfterAnswer();
}

int RequestLimits::libraryStatus(int status)
{
    const ConnectionStream* stream = ConnectionStream::current();
    return stream && stream->overran() ? 413 : status;
}

RequestLimits::Verdict RequestLimits::hosts(const httplib::Request& request)
{
    if (request.get_header_value_count("Host") <= 1)
        return {};
    leaveUnread(request);
    return { 400, "a request names one Host" };
}

RequestLimits::Verdict RequestLimits::check(const httplib::Request& request) const
{
    Verdict verdict = [&]() -> Verdict {
        const std::size_t allowed = maxBody(request);
        const bool chunked = request.has_header("Transfer-Encoding");
        const bool sized = request.has_header("Content-Length");
        if (chunked) {
            if (lower(request.get_header_value("Transfer-Encoding")) != "chunked" || sized
                || request.get_header_value_count("Transfer-Encoding") > 1)
                return { 400, "a body is sent with its length or in chunks, one of the two" };
            if (allowed == 0)
                return { 413, "this request takes no body" };
            if (ConnectionStream* stream = ConnectionStream::current())
                stream->allowBody(chunkedBudget(allowed));
            return {};
        }
        std::size_t length = 0;
        if (sized
            && (!contentLength(request.get_header_value("Content-Length"), length)
                || request.get_header_value_count("Content-Length") > 1))
            return { 400, "the body's length is malformed" };
        if (length > allowed)
            return { 413, allowed == 0 ? "this request takes no body" : "the body is too large" };
        // A body the library would read until the connection ends.
        if (!sized && allowed > 0 && request.method != "GET" && request.method != "HEAD")
            return { 411, "a body needs its length" };
        if (ConnectionStream* stream = ConnectionStream::current())
            stream->allowBody(length);
        return {};
    }();
    if (!verdict.passed())
        if (ConnectionStream* stream = ConnectionStream::current())
            stream->closeAfterAnswer();
    return verdict;
}

} // namespace qvhost
