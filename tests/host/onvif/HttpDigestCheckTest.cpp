/*
 * Checks HTTP digest authentication from the server's side: a challenge hands out a nonce, and an
 * Authorization header computed from it is accepted or refused with a reason. The helpers play the
 * client, taking the nonce out of the challenge and computing the response from the password. The
 * current time is an argument of both calls, so expiry is tested without waiting.
 */
#include <gtest/gtest.h>

#include "host/onvif/HttpDigestCheck.h"

namespace {

using qvhost::HttpDigestCheck;
using namespace std::chrono_literals;

const HttpDigestCheck::Time kStart = std::chrono::system_clock::from_time_t(1798236000);
constexpr const char* kUri = "/onvif/466/device_service";

std::string nonceOf(const std::string& challenge)
{
    // Steps over the 7 characters of nonce=" to the value, which runs to the next quote.
    const auto at = challenge.find("nonce=\"") + 7;
    return challenge.substr(at, challenge.find('"', at) - at);
}

// An Authorization value as a client computes it.
std::string authorization(const std::string& nonce, const std::string& password, const std::string& nc = "00000001",
    const std::string& uri = kUri, const std::string& user = "admin")
{
    // The realm is part of this hash and must be the same text as in the header built below, or a
    // right password would be refused.
    const std::string ha1 = HttpDigestCheck::md5Hex(user + ":qvhost onvif:" + password);
    const std::string ha2 = HttpDigestCheck::md5Hex("POST:" + uri);
    // The nonce count and client nonce are hashed in as well, so a client cannot raise nc without
    // computing a new response.
    const std::string response = HttpDigestCheck::md5Hex(ha1 + ":" + nonce + ":" + nc + ":c0ffee:auth:" + ha2);
    return "Digest username=\"" + user + "\",realm=\"qvhost onvif\",nonce=\"" + nonce + "\",uri=\"" + uri
        + "\",algorithm=MD5,qop=auth,nc=" + nc + ",cnonce=\"c0ffee\",response=\"" + response + "\"";
}

TEST(HttpDigestCheck, Md5IsTheStandardOne)
{
    // Computed with another MD5 implementation.
    EXPECT_EQ(HttpDigestCheck::md5Hex("admin:qvhost onvif:secret"), "a1d1b920fa0724904aee84f157d0d985");
}

TEST(HttpDigestCheck, AcceptsAnAnswerToItsChallengeOncePerNonceCount)
{
    HttpDigestCheck check({ "admin", "secret" });
    const std::string nonce = nonceOf(check.challenge(kStart));
    std::string why;
    EXPECT_TRUE(check.accept(authorization(nonce, "secret"), "POST", kUri, kStart + 1s, why)) << why;
    // The same header again, with count 00000001: still within the nonce's life, but refused as a
    // repeat. The next call shows that the nonce itself stays usable with a higher count.
    EXPECT_FALSE(check.accept(authorization(nonce, "secret"), "POST", kUri, kStart + 2s, why));
    EXPECT_EQ(why, "the digest's nonce count was used already");
    EXPECT_TRUE(check.accept(authorization(nonce, "secret", "00000002"), "POST", kUri, kStart + 2s, why)) << why;
}

TEST(HttpDigestCheck, RefusesWhatDoesNotAnswerAChallengeWithTheCredentials)
{
    HttpDigestCheck check({ "admin", "secret" });
    const std::string nonce = nonceOf(check.challenge(kStart));
    // Each row breaks one thing and expects the reason for it. In "another address" the digest is
    // correct for /onvif/467, but the request arrives at /onvif/466, so the header's uri must be
    // compared with the real one.
    const struct {
        const char* what;
        std::string header;
        std::string uri;
        HttpDigestCheck::Time now;
        const char* why;
    } cases[] = {
        { "wrong password", authorization(nonce, "guess"), kUri, kStart, "wrong user name or password" },
        { "wrong user", authorization(nonce, "secret", "00000001", kUri, "root"), kUri, kStart,
            "wrong user name or password" },
        { "a nonce never given", authorization("0123456789abcdef", "secret"), kUri, kStart,
            "the digest's nonce is unknown or has expired" },
        { "an expired nonce", authorization(nonce, "secret"), kUri, kStart + HttpDigestCheck::kNonceLife + 1s,
            "the digest's nonce is unknown or has expired" },
        { "another address", authorization(nonce, "secret", "00000001", "/onvif/467/device_service"), kUri, kStart,
            "the digest is for another realm or address" },
        { "basic authentication", "Basic YWRtaW46c2VjcmV0", kUri, kStart,
            "the Authorization header is not digest authentication" },
        { "no quality of protection", "Digest username=\"admin\",nonce=\"" + nonce + "\",response=\"x\"", kUri, kStart,
            "digest authentication needs qop \"auth\" with a nonce count" },
        { "an unclosed quote", "Digest username=\"admin", kUri, kStart,
            "the Authorization header is not digest authentication" },
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(check.accept(c.header, "POST", c.uri, c.now, why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    // None of the refusals used up the nonce.
    std::string why;
    // Uses count 00000001, which the wrong password and expired rows had sent with this very
    // nonce. It passes only if a refusal leaves the count unused and the nonce known, even after a
    // call with a later time.
    EXPECT_TRUE(check.accept(authorization(nonce, "secret"), "POST", kUri, kStart, why)) << why;
}

} // namespace
