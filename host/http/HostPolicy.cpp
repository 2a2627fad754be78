#include "host/http/HostPolicy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

#include "host/base/ListenAddress.h"

namespace qvhost {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isIpLiteral(const std::string& name)
{
    in_addr v4 {};
    in6_addr v6 {};
    return ::inet_pton(AF_INET, name.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

int defaultPort(bool tls)
{
    return tls ? 443 : 80;
}

} // namespace

HostPolicy::HostPolicy(std::string listenAddress, int port, bool tls, std::vector<std::string> allowed)
    : address_(lower(std::move(listenAddress)))
    , port_(port)
    , tls_(tls)
    , wildcard_(address_ == "0.0.0.0" || address_ == "::" || address_.empty())
{
    for (std::string& name : allowed)
        allowed_.push_back(lower(std::move(name)));
}

bool HostPolicy::parse(const std::string& text, int defaultPort, Authority& out)
{
    std::string name;
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            return false;
        name = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        in6_addr v6 {};
        if (::inet_pton(AF_INET6, name.c_str(), &v6) != 1)
            return false;
    } else {
        const auto colon = text.find(':');
        name = text.substr(0, colon);
        rest = colon == std::string::npos ? "" : text.substr(colon);
    }
    if (name.empty())
        return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_'))
            return false;
    out.name = lower(name);
    out.port = defaultPort;
    if (rest.empty())
        return true;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
        return false;
    int port = 0;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return false;
        port = port * 10 + (rest[i] - '0');
    }
    out.port = port;
    return port > 0 && port <= 65535;
}

bool HostPolicy::acceptsHost(const std::string& host) const
{
    Authority authority;
    if (!parse(host, defaultPort(tls_), authority) || authority.port != port_)
        return false;
    const std::string& name = authority.name;
    if (name == address_ || name == "localhost" || ListenAddress::isLoopback(name))
        return true;
    if (wildcard_ && isIpLiteral(name))
        return true;
    return std::find(allowed_.begin(), allowed_.end(), name) != allowed_.end();
}

bool HostPolicy::acceptsOrigin(const std::string& origin, const std::string& host) const
{
    const std::string scheme = tls_ ? "https://" : "http://";
    if (lower(origin.substr(0, scheme.size())) != scheme)
        return false;
    Authority from;
    Authority to;
    return parse(origin.substr(scheme.size()), defaultPort(tls_), from) && parse(host, defaultPort(tls_), to)
        && from.name == to.name && from.port == to.port;
}

} // namespace qvhost
