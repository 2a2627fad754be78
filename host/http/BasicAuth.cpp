#include "host/http/BasicAuth.h"

#include <cctype>
#include <string_view>

#include "host/http/ConstantTime.h"

namespace qvhost {

BasicAuth::BasicAuth(const AuthFile::Credentials& credentials)
    : expected_(base64(credentials.user + ":" + credentials.password))
{
}

std::optional<std::string> BasicAuth::credentials(const std::string& authorization)
{
    // The scheme's name is case-insensitive; one or more spaces follow it.
    static constexpr std::string_view kScheme = "basic";
    if (authorization.size() <= kScheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i])
            return std::nullopt;
    std::size_t at = kScheme.size();
    if (authorization[at] != ' ')
        return std::nullopt;
    while (at < authorization.size() && authorization[at] == ' ')
        ++at;
    return authorization.substr(at);
}

bool BasicAuth::accepts(const std::string& authorization) const
{
    const std::optional<std::string> text = credentials(authorization);
    return text && ConstantTime::equal(*text, expected_);
}

std::string BasicAuth::user(const std::string& authorization)
{
    const std::optional<std::string> text = credentials(authorization);
    if (!text)
        return {};
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned group = 0;
    int bits = 0;
    for (const char c : *text) {
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos)
            break;
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xff);
        }
    }
    return bytes.substr(0, bytes.find(':'));
}

std::string BasicAuth::base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

} // namespace qvhost
