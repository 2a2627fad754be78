// Password guessing through every door that takes the run's credentials:
// the console, its snapshots, ONVIF and RTSP, each on its real server with
// one throttle between them on a clock of the test's. Clients come from
// addresses of their own on loopback (127.0.0.0/8).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/console/ConsoleServer.h"
#include "host/http/BasicAuth.h"
#include "host/http/LoginThrottle.h"
#include "host/metrics/MetricsRoutes.h"
#include "host/onvif/OnvifServer.h"
#include "host/onvif/UsernameTokenCheck.h"
#include "host/rtsp/RtspGateway.h"
#include "tests/host/FreePort.h"
#include "tests/host/console/ChunkedFlood.h"

namespace {

using namespace qvhost;
using namespace std::chrono_literals;

const AuthFile::Credentials kCredentials { "admin", "secret" };

// One request from a source address of its own; the answer's status code
// (0 without one).
int exchange(const std::string& from, int port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source {};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0
        || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return 0;
    }
    return test::answerStatus(fd);
}

std::string basic(const std::string& user, const std::string& password)
{
    return "Authorization: Basic " + BasicAuth::base64(user + ":" + password) + "\r\n";
}

std::string usernameToken(const std::string& user, const std::string& password, int serial)
{
    const std::time_t now = std::time(nullptr);
    char created[32];
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // A nonce of its own for every request: 12 bytes, 16 in base64.
    char nonce[13];
    std::snprintf(nonce, sizeof nonce, "%012d", serial);
    std::string encoded = BasicAuth::base64(std::string(nonce, 12));
    return std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>)")
        + R"(<Security xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
        + "<UsernameToken><Username>" + user
        + "</Username><Password "
          "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
        + UsernameTokenCheck::digest(std::string(nonce, 12), created, password) + "</Password><Nonce>" + encoded
        + "</Nonce><Created>" + created + "</Created></UsernameToken></Security></s:Header><s:Body>"
        + R"(<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/></s:Body></s:Envelope>)";
}

// The answers a door gives: a login accepted, refused as wrong, or held
// back before it was checked.
enum class Outcome { accepted, refused, held, none };

// A door: one login from an address, with a user name and a password.
using Door = std::function<Outcome(const std::string& from, const std::string& user, const std::string& password)>;

Outcome http(int status)
{
    return status == 401 ? Outcome::refused
        : status == 429  ? Outcome::held
        : status == 0    ? Outcome::none
                         : Outcome::accepted;
}

// Every door on its server, sharing the throttle.
class Doors {
public:
    explicit Doors(std::shared_ptr<LoginThrottle> logins)
        : logins_(logins)
    {
        ConsoleServer::Security security;
        security.logins = logins;
        console_ = std::make_unique<ConsoleServer>("127.0.0.1", consolePort_, kCredentials, security);
        std::string error;
        started_ = console_->start(&error);
        onvif_ = std::make_unique<OnvifServer>("127.0.0.1", 0, kCredentials, directory_, logins);
        started_ = onvif_->start(error) && started_;
        RtspGateway::Options rtsp { "127.0.0.1", 0, kCredentials, false };
        rtsp.logins = logins;
        rtsp_ = std::make_unique<RtspGateway>(rtsp);
        started_ = rtsp_->start(error) && started_;
    }
    ~Doors()
    {
        rtsp_->stop();
        onvif_->stop();
        console_->stop();
    }

    bool started() const { return started_; }

    Outcome console(const std::string& from, const std::string& user, const std::string& password) const
    {
        return http(exchange(from, consolePort_,
            "GET /api/cameras HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(consolePort_) + "\r\n"
                + basic(user, password) + "Connection: close\r\n\r\n"));
    }
    Outcome snapshot(const std::string& from, const std::string& user, const std::string& password) const
    {
        // Accepted, the snapshot of a camera that is not there is 404.
        return http(exchange(from, consolePort_,
            "GET /api/cameras/466/encoders/0/snapshot.jpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(consolePort_)
                + "\r\n" + basic(user, password) + "Connection: close\r\n\r\n"));
    }
    Outcome onvif(const std::string& from, const std::string& user, const std::string& password)
    {
        const std::string body = usernameToken(user, password, ++serial_);
        const int status = exchange(from, onvif_->port(),
            "POST /onvif/466/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml\r\n"
            "Connection: close\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\n\r\n" + body);
        // A wrong token is a fault (400); accepted, the camera is unknown (400
        // too, but past the token): the metrics tell them apart.
        if (status == 429)
            return Outcome::held;
        const std::uint64_t failures = logins_->failures(LoginThrottle::Door::onvif);
        const bool failed = failures != onvifFailures_;
        onvifFailures_ = failures;
        return status == 0 ? Outcome::none : failed ? Outcome::refused : Outcome::accepted;
    }
    Outcome rtsp(const std::string& from, const std::string& user, const std::string& password) const
    {
        const int status = exchange(from, rtsp_->port(),
            "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp_->port()) + "/466/0 RTSP/1.0\r\nCSeq: 1\r\n"
                + basic(user, password) + "\r\n");
        return status == 401 ? Outcome::refused
            : status == 503  ? Outcome::held
            : status == 0    ? Outcome::none
                             : Outcome::accepted;
    }

private:
    std::shared_ptr<LoginThrottle> logins_;
    int consolePort_ = test::freeLoopbackPort();
    std::unique_ptr<ConsoleServer> console_;
    OnvifDirectory directory_;
    std::unique_ptr<OnvifServer> onvif_;
    std::unique_ptr<RtspGateway> rtsp_;
    bool started_ = false;
    int serial_ = 0;
    std::uint64_t onvifFailures_ = 0;
};

std::string address(int n)
{
    return "127.0.0." + std::to_string(n);
}

TEST(LoginDoors, GuessingIsSlowedAlikeThroughEveryDoorAndTheRightLoginStillGetsIn)
{
    auto now = std::chrono::steady_clock::time_point(1h);
    // Doors::onvif is not const: it keeps a count.
    const auto console
        = [](Doors& d, const std::string& f, const std::string& u, const std::string& p) { return d.console(f, u, p); };
    const auto snapshot = [](Doors& d, const std::string& f, const std::string& u, const std::string& p) {
        return d.snapshot(f, u, p);
    };
    const auto onvif
        = [](Doors& d, const std::string& f, const std::string& u, const std::string& p) { return d.onvif(f, u, p); };
    const auto rtsp
        = [](Doors& d, const std::string& f, const std::string& u, const std::string& p) { return d.rtsp(f, u, p); };
    using Login = std::function<Outcome(Doors&, const std::string&, const std::string&, const std::string&)>;
    const std::pair<const char*, Login> doors[]
        = { { "console", console }, { "snapshot", snapshot }, { "onvif", onvif }, { "rtsp", rtsp } };
    for (const auto& [name, login] : doors) {
        SCOPED_TRACE(name);
        const auto logins = std::make_shared<LoginThrottle>([&] { return now; });
        Doors site(logins);
        ASSERT_TRUE(site.started());
        const auto attempt = [&](int from, const std::string& user, const std::string& password) {
            return login(site, address(from), user, password);
        };
        // The rightful user's session, from an address of its own.
        ASSERT_EQ(attempt(2, "admin", "secret"), Outcome::accepted);

        // From one address: a few typing mistakes, then the address waits,
        // the right password included; elsewhere the right login gets in.
        for (int i = 0; i < LoginThrottle::kFreeFailures + 1; ++i)
            EXPECT_EQ(attempt(10, "admin", "guess"), Outcome::refused) << i;
        EXPECT_EQ(attempt(10, "admin", "secret"), Outcome::held);
        EXPECT_EQ(attempt(11, "admin", "secret"), Outcome::accepted);
        now += LoginThrottle::kFirstDelay;
        EXPECT_EQ(attempt(10, "admin", "secret"), Outcome::accepted);

        // For one user from rotating addresses: once the name has failed
        // its few, a new address waits too, but not the user's session.
        now += LoginThrottle::kForgetAfter;
        for (int i = 0; i < LoginThrottle::kFreeUserFailures + 1; ++i)
            EXPECT_EQ(attempt(20 + i, "admin", "guess"), Outcome::refused) << i;
        EXPECT_EQ(attempt(40, "admin", "guess"), Outcome::held);
        EXPECT_EQ(attempt(41, "admin", "secret"), Outcome::held);
        EXPECT_EQ(attempt(2, "admin", "secret"), Outcome::accepted);
        // The wait ends: nobody is locked out for good.
        now += LoginThrottle::kFirstDelay;
        EXPECT_EQ(attempt(41, "admin", "secret"), Outcome::accepted);

        // Rotating addresses and names: the bound in all holds new ones
        // back, still not the user's session, and ends too.
        now += LoginThrottle::kForgetAfter;
        for (int i = 0; i < LoginThrottle::kFreeTotalFailures + 1; ++i)
            EXPECT_EQ(attempt(100 + i, "user" + std::to_string(i), "guess"), Outcome::refused) << i;
        EXPECT_EQ(attempt(200, "someone", "guess"), Outcome::held);
        EXPECT_EQ(attempt(201, "admin", "secret"), Outcome::held);
        EXPECT_EQ(attempt(2, "admin", "secret"), Outcome::accepted);
        now += LoginThrottle::kLongestTotalDelay;
        EXPECT_EQ(attempt(201, "admin", "secret"), Outcome::accepted);
    }
}

TEST(LoginDoors, FailedLoginsOfEveryDoorCountTogetherAndShowInTheMetrics)
{
    auto now = std::chrono::steady_clock::time_point(1h);
    const auto logins = std::make_shared<LoginThrottle>([&] { return now; });
    Doors site(logins);
    ASSERT_TRUE(site.started());
    // Guesses spread over the doors from one address are one address's.
    EXPECT_EQ(site.console(address(10), "admin", "a"), Outcome::refused);
    EXPECT_EQ(site.snapshot(address(10), "admin", "b"), Outcome::refused);
    EXPECT_EQ(site.onvif(address(10), "admin", "c"), Outcome::refused);
    EXPECT_EQ(site.rtsp(address(10), "admin", "d"), Outcome::refused);
    EXPECT_EQ(site.rtsp(address(10), "admin", "e"), Outcome::refused);
    EXPECT_EQ(site.console(address(10), "admin", "f"), Outcome::refused);
    for (const auto held :
        { site.console(address(10), "admin", "secret"), site.snapshot(address(10), "admin", "secret"),
            site.onvif(address(10), "admin", "secret"), site.rtsp(address(10), "admin", "secret") })
        EXPECT_EQ(held, Outcome::held);

    ConsoleModel model;
    const std::string text = MetricsRoutes(model, nullptr, nullptr, logins.get()).text();
    for (const char* line :
        { "qvhost_failed_logins_total{door=\"console\"} 2", "qvhost_failed_logins_total{door=\"snapshot\"} 1",
            "qvhost_failed_logins_total{door=\"onvif\"} 1", "qvhost_failed_logins_total{door=\"rtsp\"} 2" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
