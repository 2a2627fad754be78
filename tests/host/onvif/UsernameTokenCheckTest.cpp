#include <gtest/gtest.h>

#include "host/onvif/UsernameTokenCheck.h"

namespace {

using qvhost::SoapRequest;
using qvhost::UsernameTokenCheck;
using namespace std::chrono_literals;

constexpr const char* kDigestType
    = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr const char* kCreated = "2026-12-25T22:10:00.250Z";

UsernameTokenCheck::Time at(const char* text)
{
    UsernameTokenCheck::Time t;
    EXPECT_TRUE(UsernameTokenCheck::parseTime(text, t)) << text;
    return t;
}

// A token as a client makes it: the nonce's raw bytes go into the digest,
// their base64 into the message.
SoapRequest::UsernameToken token(const std::string& password,
    const std::string& nonceBase64 = "MTIzNDU2Nzg5MGFiY2RlZg==", const std::string& created = kCreated)
{
    // "1234567890abcdef" in base64.
    return { "admin", kDigestType, UsernameTokenCheck::digest("1234567890abcdef", created, password), nonceBase64,
        created };
}

TEST(UsernameTokenCheck, DigestIsTheOneOfTheWsSecurityProfile)
{
    // base64(sha1("abc" + "2026-01-01T00:00:00Z" + "pw")), computed with
    // another SHA-1 implementation.
    EXPECT_EQ(UsernameTokenCheck::digest("abc", "2026-01-01T00:00:00Z", "pw"), "ZWMgpsf8HXK3Tg3pmzuIdhh1Db4=");
}

TEST(UsernameTokenCheck, AcceptsTheRightTokenOnceAndRefusesItsReplay)
{
    UsernameTokenCheck check({ "admin", "secret" });
    std::string why;
    const auto now = at(kCreated) + 2s;
    EXPECT_TRUE(check.accept(token("secret"), now, why)) << why;
    EXPECT_FALSE(check.accept(token("secret"), now + 1s, why));
    EXPECT_EQ(why, "the token's nonce was used already");
    // Another nonce passes.
    SoapRequest::UsernameToken other = token("secret", "YWJjZGVmZ2hpams=");
    other.password = UsernameTokenCheck::digest("abcdefghijk", kCreated, "secret");
    EXPECT_TRUE(check.accept(other, now + 1s, why)) << why;
}

TEST(UsernameTokenCheck, RepeatedTokensPassWithinTheirWindowOnlyWhenAllowed)
{
    using Replays = UsernameTokenCheck::Replays;
    constexpr const char* kLater = "2026-12-25T22:10:01.250Z";
    const auto first = at(kCreated) + 2s;
    struct Case {
        const char* what;
        Replays replays;
        SoapRequest::UsernameToken again;
        UsernameTokenCheck::Time when;
        bool accepted;
    };
    const Case cases[] = {
        { "the same token", Replays::refused, token("secret"), first + 1s, false },
        { "the same nonce, created later", Replays::refused, token("secret", "MTIzNDU2Nzg5MGFiY2RlZg==", kLater),
            first + 1s, false },
        { "the same token, allowed", Replays::acceptedWithinWindow, token("secret"), first + 1s, true },
        { "the same nonce, created later, allowed", Replays::acceptedWithinWindow,
            token("secret", "MTIzNDU2Nzg5MGFiY2RlZg==", kLater), first + 1s, true },
        // What the option does not give up: the window and the password.
        { "the same token after its window, allowed", Replays::acceptedWithinWindow, token("secret"),
            at(kCreated) + UsernameTokenCheck::kWindow + 1s, false },
        { "the same nonce with a wrong password, allowed", Replays::acceptedWithinWindow, token("guess"), first + 1s,
            false },
    };
    for (const Case& c : cases) {
        UsernameTokenCheck check({ "admin", "secret" }, c.replays);
        std::string why;
        ASSERT_TRUE(check.accept(token("secret"), first, why)) << c.what << ": " << why;
        EXPECT_EQ(check.accept(c.again, c.when, why), c.accepted) << c.what << ": " << why;
    }
}

TEST(UsernameTokenCheck, RefusesWhatDoesNotProveThePassword)
{
    struct Case {
        const char* what;
        SoapRequest::UsernameToken token;
        UsernameTokenCheck::Time now;
        const char* why;
    };
    SoapRequest::UsernameToken otherUser = token("secret");
    otherUser.username = "guest";
    SoapRequest::UsernameToken plainText = token("secret");
    plainText.passwordType
        = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
    plainText.password = "secret";
    const auto created = at(kCreated);
    const Case cases[] = {
        { "wrong password", token("guess"), created, "wrong user name or password" },
        { "wrong user", otherUser, created, "wrong user name or password" },
        { "password in clear", plainText, created, "only a PasswordDigest token is accepted" },
        { "no nonce", token("secret", ""), created, "the token's nonce is missing or not base64" },
        { "nonce not base64", token("secret", "!!!!"), created, "the token's nonce is missing or not base64" },
        { "no creation time", token("secret", "MTIzNDU2Nzg5MGFiY2RlZg==", ""), created,
            "the token's creation time is missing or malformed" },
        { "too old", token("secret"), created + UsernameTokenCheck::kWindow + 1s,
            "the token's creation time is outside the accepted window" },
        { "from the future", token("secret"), created - UsernameTokenCheck::kWindow - 1s,
            "the token's creation time is outside the accepted window" },
    };
    for (const Case& c : cases) {
        UsernameTokenCheck check({ "admin", "secret" });
        std::string why;
        EXPECT_FALSE(check.accept(c.token, c.now, why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(UsernameTokenCheck, ARefusedTokenDoesNotUseUpItsNonce)
{
    UsernameTokenCheck check({ "admin", "secret" });
    std::string why;
    EXPECT_FALSE(check.accept(token("guess"), at(kCreated), why));
    EXPECT_TRUE(check.accept(token("secret"), at(kCreated), why)) << why;
}

TEST(UsernameTokenCheck, ReadsTheTimeFormsClientsSend)
{
    const auto base = at("2026-12-25T22:10:00Z");
    EXPECT_EQ(at("2026-12-25T22:10:00.999Z"), base);
    EXPECT_EQ(at("2026-12-25T23:40:00+01:30"), base);
    EXPECT_EQ(at("2026-12-25T20:10:00-02:00"), base);
    UsernameTokenCheck::Time t;
    for (const char* bad : { "", "2026-12-25", "2026-12-25T22:10:00", "2026-12-25T22:10:00.Z", "2026-13-25T22:10:00Z",
             "2026-12-25T22:10:00 Z", "2026-12-25T22:10:00+0100" })
        EXPECT_FALSE(UsernameTokenCheck::parseTime(bad, t)) << bad;
}

} // namespace
