// What every request passes before a route sees it: the Host and Origin
// headers a rebinding page or another site would send, and the login with
// its slowing of guesses per client address.

#include <gtest/gtest.h>

#include "host/http/RequestGuard.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleRequestGuard, AnswersOnlyForItsOwnNamesAndPort)
{
    struct Case {
        const char* listen;
        bool tls;
        const char* host;
        bool accepted;
    };
    const Case cases[] = {
        { "127.0.0.1", false, "127.0.0.1:8080", true },
        { "127.0.0.1", false, "localhost:8080", true },
        { "127.0.0.1", false, "LocalHost:8080", true },
        { "127.0.0.1", false, "127.0.0.2:8080", true },
        { "127.0.0.1", false, "[::1]:8080", true },
        // A rebinding page's own name, with or without the port.
        { "127.0.0.1", false, "attacker.example:8080", false },
        { "127.0.0.1", false, "attacker.example", false },
        { "127.0.0.1", false, "localhost.attacker.example:8080", false },
        // The right name on another port, or no port where 8080 is not the default.
        { "127.0.0.1", false, "127.0.0.1:8081", false },
        { "127.0.0.1", false, "127.0.0.1", false },
        { "127.0.0.1", false, "", false },
        { "127.0.0.1", false, "127.0.0.1:80:80", false },
        { "127.0.0.1", false, "[::1:8080", false },
        { "127.0.0.1", false, "127.0.0.1:8080/x", false },
        { "192.0.2.7", false, "192.0.2.7:8080", true },
        { "192.0.2.7", false, "192.0.2.8:8080", false },
        // Listening on every address, any address literal is one of its own;
        // a name still is not.
        { "0.0.0.0", false, "198.51.100.4:8080", true },
        { "::", false, "[2001:db8::1]:8080", true },
        { "0.0.0.0", false, "camera-host.example:8080", false },
        // The allowed name.
        { "0.0.0.0", false, "Console.Site.Example:8080", true },
    };
    for (const Case& c : cases) {
        const HostPolicy policy(c.listen, 8080, c.tls, { "console.site.example" });
        EXPECT_EQ(policy.acceptsHost(c.host), c.accepted) << c.listen << " asked for " << c.host;
    }
    // A Host without a port means the scheme's default.
    EXPECT_TRUE(HostPolicy("127.0.0.1", 443, true).acceptsHost("localhost"));
    EXPECT_FALSE(HostPolicy("127.0.0.1", 443, false).acceptsHost("localhost"));
}

TEST(ConsoleRequestGuard, RefusesChangesFromAnotherOrigin)
{
    struct Case {
        const char* method;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        int status;
    };
    const Case cases[] = {
        { "GET", "127.0.0.1:8080", std::nullopt, 0 },
        { "POST", "127.0.0.1:8080", std::nullopt, 0 },
        { "POST", "127.0.0.1:8080", "http://127.0.0.1:8080", 0 },
        { "POST", "localhost:8080", "http://LOCALHOST:8080", 0 },
        { "POST", "127.0.0.1:8080", "http://attacker.example", 403 },
        { "POST", "127.0.0.1:8080", "http://localhost:8080", 403 },
        { "POST", "127.0.0.1:8080", "https://127.0.0.1:8080", 403 },
        { "POST", "127.0.0.1:8080", "http://127.0.0.1:8081", 403 },
        { "POST", "127.0.0.1:8080", "null", 403 },
        { "PUT", "127.0.0.1:8080", "http://attacker.example", 403 },
        // A read may come from anywhere the Host check lets through.
        { "GET", "127.0.0.1:8080", "http://attacker.example", 0 },
        // The Host check comes first, also for a matching Origin.
        { "POST", "attacker.example:8080", "http://attacker.example:8080", 421 },
        { "GET", std::nullopt, std::nullopt, 421 },
    };
    RequestGuard guard(HostPolicy("127.0.0.1", 8080, false), std::nullopt);
    for (const Case& c : cases) {
        const RequestGuard::Verdict verdict = guard.check({ c.method, c.host, c.origin, "", "127.0.0.1" });
        EXPECT_EQ(verdict.status, c.status)
            << c.method << " Host " << c.host.value_or("(none)") << " Origin " << c.origin.value_or("(none)");
        EXPECT_EQ(verdict.message.empty(), c.status == 0) << verdict.message;
    }
}

TEST(ConsoleRequestGuard, GuessesFromOneAddressAreSlowedAndOthersAreNot)
{
    auto now = std::chrono::steady_clock::time_point(1h);
    RequestGuard guard(HostPolicy("127.0.0.1", 8080, false), BasicAuth({ "viewer", "secret" }), [&] { return now; });
    const std::string right = "Basic " + BasicAuth::base64("viewer:secret");
    const std::string wrong = "Basic " + BasicAuth::base64("viewer:guess");
    const auto attempt = [&](const std::string& authorization, const char* from) {
        return guard.check({ "GET", "127.0.0.1:8080", std::nullopt, authorization, from });
    };

    // A browser's first request carries no credentials: that is no guess.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(attempt("", "192.0.2.1").status, 401);
    EXPECT_TRUE(attempt(right, "192.0.2.1").passed());

    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(attempt(wrong, "192.0.2.1").status, 401) << "typing mistakes cost nothing";
    const RequestGuard::Verdict slowed = attempt(wrong, "192.0.2.1");
    EXPECT_EQ(slowed.status, 401);
    // From now on, even the right password waits: guessing gains nothing.
    const RequestGuard::Verdict waiting = attempt(right, "192.0.2.1");
    EXPECT_EQ(waiting.status, 429);
    EXPECT_EQ(waiting.headers.at(0), (std::pair<std::string, std::string> { "Retry-After", "1" }));
    // The rightful user elsewhere is not locked out.
    EXPECT_TRUE(attempt(right, "192.0.2.2").passed());

    // Each further guess doubles the wait, up to a bound.
    std::chrono::seconds expected = LoginThrottle::kFirstDelay;
    for (int i = 0; i < 10; ++i) {
        now += expected;
        EXPECT_EQ(attempt(wrong, "192.0.2.1").status, 401);
        expected = std::min<std::chrono::seconds>(expected * 2, LoginThrottle::kLongestDelay);
        EXPECT_EQ(attempt(right, "192.0.2.1").headers.at(0).second, std::to_string(expected.count()));
    }
    now += expected;
    EXPECT_TRUE(attempt(right, "192.0.2.1").passed());
    // A success starts the address afresh.
    EXPECT_EQ(attempt(wrong, "192.0.2.1").status, 401);
    EXPECT_TRUE(attempt(right, "192.0.2.1").passed());
}

} // namespace
} // namespace qvhost
