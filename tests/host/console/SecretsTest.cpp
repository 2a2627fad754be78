// The console's guards: constant-time comparison, basic authentication and
// the per-run request token.

#include <set>

#include <gtest/gtest.h>

#include "host/http/BasicAuth.h"
#include "host/http/ConstantTime.h"
#include "host/http/RequestToken.h"

namespace qvhost {
namespace {

TEST(ConsoleSecrets, ConstantTimeEqualityIsPlainEqualityOfBytes)
{
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        { "", "", true }, { "secret", "secret", true }, { "secret", "secreT", false },
        { "secret", "secre", false }, // a prefix is not the text
        { "secre", "secret", false }, { "", "x", false },
        { std::string_view("a\0b", 3), std::string_view("a\0c", 3), false }, // past a zero byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstantTime::equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(ConsoleSecrets, Base64FollowsTheStandardAlphabetAndPadding)
{
    const std::pair<std::string, std::string> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foobar", "Zm9vYmFy" },
        { "viewer:pa:ss word", "dmlld2VyOnBhOnNzIHdvcmQ=" },
        { "\xff\xfe\xfd", "//79" },
    };
    for (const auto& [bytes, text] : vectors)
        EXPECT_EQ(BasicAuth::base64(bytes), text) << bytes;
}

TEST(ConsoleSecrets, BasicAuthAcceptsExactlyTheRunsCredentials)
{
    const BasicAuth auth({ "viewer", "pa:ss word" });
    // The scheme's name is case-insensitive.
    for (const char* header :
        { "Basic dmlld2VyOnBhOnNzIHdvcmQ=", "basic dmlld2VyOnBhOnNzIHdvcmQ=", "BASIC  dmlld2VyOnBhOnNzIHdvcmQ=" })
        EXPECT_TRUE(auth.accepts(header)) << header;
    const char* refused[] = {
        "", "Basic ", "Basicdmlld2VyOnBhOnNzIHdvcmQ=", "Basi dmlld2VyOnBhOnNzIHdvcmQ=",
        "dmlld2VyOnBhOnNzIHdvcmQ=", // no scheme
        "Bearer dmlld2VyOnBhOnNzIHdvcmQ=",
        "Basic dmlld2VyOnBhOnNzIHdvcmQ", // the padding cut off
        "Basic dmlld2VyOnBhOnNzIHdvcmQ=x",
        "Basic dmlld2VyOnBhOnNzIHdvcmU=", // "viewer:pa:ss wore"
        "Basic dmlld2VyOg==", // "viewer:"
    };
    for (const char* header : refused)
        EXPECT_FALSE(auth.accepts(header)) << header;
}

TEST(ConsoleSecrets, EveryRunHasItsOwnUnguessableToken)
{
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const RequestToken token;
        ASSERT_EQ(token.text().size(), 64U);
        EXPECT_EQ(token.text().find_first_not_of("0123456789abcdef"), std::string::npos) << token.text();
        EXPECT_TRUE(token.matches(token.text()));
        EXPECT_FALSE(token.matches(token.text().substr(0, 63)));
        EXPECT_FALSE(token.matches(""));
        seen.insert(token.text());
    }
    EXPECT_EQ(seen.size(), 16U);
}

} // namespace
} // namespace qvhost
