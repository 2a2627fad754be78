#include "host/onvif/UsernameTokenCheck.h"

#include <cstdio>
#include <ctime>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "host/http/ConstantTime.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

constexpr const char* kPasswordDigest
    = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
// A replay cache that only verified tokens enter; this bounds it even under
// a flood of good ones.
constexpr std::size_t kMaxNonces = 100000;

bool decodeBase64(const std::string& text, std::string& bytes)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > 1024)
        return false;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    out.resize(size);
    bytes = std::move(out);
    return true;
}

std::string encodeBase64(const unsigned char* bytes, std::size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

UsernameTokenCheck::UsernameTokenCheck(AuthFile::Credentials credentials, Replays replays)
    : credentials_(std::move(credentials))
    , replays_(replays)
{
}

std::string UsernameTokenCheck::digest(
    const std::string& nonce, const std::string& created, const std::string& password)
{
    const std::string input = nonce + created + password;
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash);
    return encodeBase64(hash, sizeof hash);
}

bool UsernameTokenCheck::parseTime(const std::string& text, Time& time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6
        || used != 19)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == digits)
            return false;
    }
    int offsetMinutes = 0;
    const std::string zone = text.substr(at);
    if (zone == "Z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int h = 0, m = 0;
        if (std::sscanf(zone.c_str() + 1, "%2d:%2d", &h, &m) != 2 || h > 23 || m > 59)
            return false;
        offsetMinutes = (zone[0] == '+' ? 1 : -1) * (h * 60 + m);
    } else {
        return false;
    }
    std::tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    time = std::chrono::system_clock::from_time_t(::timegm(&utc)) - std::chrono::minutes(offsetMinutes);
    return true;
}

bool UsernameTokenCheck::accept(const SoapRequest::UsernameToken& token, Time now, std::string& why)
{
    if (token.passwordType != kPasswordDigest) {
        why = "only a PasswordDigest token is accepted";
        return false;
    }
    std::string nonce;
    if (!decodeBase64(token.nonce, nonce) || nonce.empty()) {
        why = "the token's nonce is missing or not base64";
        return false;
    }
    Time created;
    if (!parseTime(token.created, created)) {
        why = "the token's creation time is missing or malformed";
        return false;
    }
    if (created < now - kWindow || created > now + kWindow) {
        why = "the token's creation time is outside the accepted window";
        return false;
    }
    const bool userMatches = ConstantTime::equal(token.username, credentials_.user);
    const bool digestMatches = ConstantTime::equal(token.password, digest(nonce, token.created, credentials_.password));
    if (!userMatches || !digestMatches) {
        why = kWrongCredentials;
        return false;
    }
    if (replays_ == Replays::acceptedWithinWindow)
        return true;
    ite::MutexLocker lock(mutex_);
    for (auto it = seen_.begin(); it != seen_.end();)
        it = it->second < now ? seen_.erase(it) : std::next(it);
    // A token passes until its creation time plus the window: its nonce
    // must be remembered that long.
    if (!seen_.emplace(nonce, created + kWindow).second) {
        why = "the token's nonce was used already";
        return false;
    }
    if (seen_.size() > kMaxNonces) {
        auto oldest = seen_.begin();
        for (auto it = seen_.begin(); it != seen_.end(); ++it)
            if (it->second < oldest->second)
                oldest = it;
        seen_.erase(oldest);
    }
    return true;
}

} // namespace qvhost
