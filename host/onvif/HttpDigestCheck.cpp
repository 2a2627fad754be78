#include "host/onvif/HttpDigestCheck.h"

#include <array>
#include <cctype>
#include <map>
#include <random>

#include <openssl/evp.h>

#include "host/http/ConstantTime.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// The name=value pairs after "Digest ", values quoted or not; false when
// the text is not of that form.
bool parameters(const std::string& header, std::map<std::string, std::string>& out)
{
    static const std::string kScheme = "Digest ";
    if (header.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    std::size_t at = kScheme.size();
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ','))
            ++at;
        if (at == header.size())
            break;
        const std::size_t equals = header.find('=', at);
        if (equals == std::string::npos)
            return false;
        std::string name = header.substr(at, equals - at);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        at = equals + 1;
        std::string value;
        if (at < header.size() && header[at] == '"') {
            const std::size_t close = header.find('"', at + 1);
            if (close == std::string::npos)
                return false;
            value = header.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            const std::size_t comma = header.find(',', at);
            value = header.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            at = comma == std::string::npos ? header.size() : comma;
        }
        out[name] = value;
    }
    return true;
}

} // namespace

HttpDigestCheck::HttpDigestCheck(AuthFile::Credentials credentials)
    : credentials_(std::move(credentials))
{
}

std::string HttpDigestCheck::md5Hex(const std::string& text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash {};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), hash.data(), &size, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += kHex[hash[i] >> 4];
        out += kHex[hash[i] & 0x0f];
    }
    return out;
}

std::string HttpDigestCheck::user(const std::string& authorization)
{
    std::map<std::string, std::string> p;
    return parameters(authorization, p) ? p["username"] : std::string();
}

std::string HttpDigestCheck::challenge(Time now)
{
    std::random_device source;
    std::string nonce;
    for (int i = 0; i < 4; ++i) {
        const unsigned value = source();
        static constexpr char kHex[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4)
            nonce += kHex[(value >> shift) & 0x0f];
    }
    {
        ite::MutexLocker lock(mutex_);
        for (auto it = nonces_.begin(); it != nonces_.end();)
            it = it->second.at + kNonceLife < now ? nonces_.erase(it) : std::next(it);
        while (nonces_.size() >= kMaxNonces) {
            auto oldest = nonces_.begin();
            for (auto it = nonces_.begin(); it != nonces_.end(); ++it)
                if (it->second.at < oldest->second.at)
                    oldest = it;
            nonces_.erase(oldest);
        }
        nonces_[nonce] = Issued { now, {} };
    }
    return std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\"";
}

bool HttpDigestCheck::accept(
    const std::string& authorization, const std::string& method, const std::string& uri, Time now, std::string& why)
{
    std::map<std::string, std::string> p;
    if (!parameters(authorization, p)) {
        why = "the Authorization header is not digest authentication";
        return false;
    }
    if (p["qop"] != "auth" || p["nc"].empty() || p["cnonce"].empty()) {
        why = "digest authentication needs qop \"auth\" with a nonce count";
        return false;
    }
    if (!p["algorithm"].empty() && p["algorithm"] != "MD5") {
        why = "digest authentication uses MD5 here";
        return false;
    }
    if (p["realm"] != kRealm || p["uri"] != uri) {
        why = "the digest is for another realm or address";
        return false;
    }
    const std::string ha1 = md5Hex(credentials_.user + ":" + kRealm + ":" + credentials_.password);
    const std::string ha2 = md5Hex(method + ":" + uri);
    const std::string expected
        = md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
    const bool userMatches = ConstantTime::equal(p["username"], credentials_.user);
    const bool digestMatches = ConstantTime::equal(p["response"], expected);
    ite::MutexLocker lock(mutex_);
    const auto issued = nonces_.find(p["nonce"]);
    if (issued == nonces_.end() || issued->second.at + kNonceLife < now) {
        why = "the digest's nonce is unknown or has expired";
        return false;
    }
    if (!userMatches || !digestMatches) {
        why = kWrongCredentials;
        return false;
    }
    if (!issued->second.counts.insert(p["nc"]).second) {
        why = "the digest's nonce count was used already";
        return false;
    }
    return true;
}

} // namespace qvhost
