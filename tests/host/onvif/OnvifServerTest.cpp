#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "host/onvif/OnvifServer.h"
#include "tests/host/console/ChunkedFlood.h"
#include "tests/host/onvif/SoapCall.h"

namespace {

using qvhost::OnvifCamera;
using qvhost::OnvifDirectory;
using qvhost::OnvifServer;

// A request for the device information with a token made now; the nonce's
// length is a multiple of 3.
std::string deviceInformationRequest(const std::string& nonce, const std::string& password)
{
    return qvhost::test::soapWithToken(
        R"(<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/>)", nonce, password);
}

OnvifCamera camera(const std::string& model)
{
    OnvifCamera c;
    c.id = "466";
    c.endpoint = "bd66059c-3b7a-423c-9694-86451f42cade";
    c.model = model;
    return c;
}

// A listener on a free loopback port that offers to share it.
class SharingListener {
public:
    SharingListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SharingListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(OnvifServer, APortInUseIsRefusedEvenWhenItsListenerSharesPorts)
{
    SharingListener other;
    ASSERT_GT(other.port(), 0);
    OnvifDirectory directory;
    OnvifServer server("127.0.0.1", other.port(), std::nullopt, directory);
    std::string error;
    EXPECT_FALSE(server.start(error));
    EXPECT_EQ(error, "onvif: cannot listen on 127.0.0.1 port " + std::to_string(other.port()));
}

TEST(OnvifServer, OnEveryAddressTheStreamIsNamedAtTheAddressTheClientReached)
{
    OnvifDirectory directory;
    OnvifCamera c = camera("first");
    c.profiles.push_back({ 0, 1280, 720, 25.0f, 4000, "rtsp://0.0.0.0:8554/466/0",
        "http://0.0.0.0:8080/api/cameras/466/encoders/0/snapshot.jpg" });
    directory.publish({ c });
    OnvifServer server("0.0.0.0", 0, std::nullopt, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client client("127.0.0.1", server.port());
    for (const char* op : { "GetStreamUri", "GetSnapshotUri" }) {
        const auto answer = client.Post("/onvif/466/media_service",
            std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><)") + op
                + R"( xmlns="http://www.onvif.org/ver10/media/wsdl"><StreamSetup><Stream>RTP-Unicast</Stream>)"
                + "<Transport><Protocol>RTSP</Protocol></Transport></StreamSetup><ProfileToken>profile_0</"
                  "ProfileToken></"
                + op + "></s:Body></s:Envelope>",
            "application/soap+xml");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body;
        EXPECT_NE(answer->body.find("://127.0.0.1:"), std::string::npos) << answer->body;
        EXPECT_EQ(answer->body.find("0.0.0.0"), std::string::npos) << answer->body;
    }
}

TEST(OnvifServer, ServesClientsInParallelWhileTheCamerasArePublishedAgain)
{
    OnvifDirectory directory;
    directory.publish({ camera("first") });
    OnvifServer server("127.0.0.1", 0, qvhost::AuthFile::Credentials { "admin", "secret" }, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    std::atomic<bool> done { false };
    std::thread publisher([&] {
        for (int i = 0; !done; ++i)
            directory.publish({ camera(i % 2 ? "first" : "second") });
    });
    std::atomic<int> answered { 0 };
    std::atomic<int> refused { 0 };
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server.port());
            for (int i = 0; i < 10; ++i) {
                // Every good nonce is new; every fourth request has a wrong password.
                std::string nonce = "nonce-" + std::to_string(t * 100 + i);
                nonce.resize(12, '.'); // whole base64 groups
                const bool good = i % 4 != 3;
                const auto result = client.Post("/onvif/466/device_service",
                    deviceInformationRequest(nonce, good ? "secret" : "guess"), "application/soap+xml");
                if (!result)
                    continue;
                if (good && result->status == 200
                    && (result->body.find("<tds:Model>first</tds:Model>") != std::string::npos
                        || result->body.find("<tds:Model>second</tds:Model>") != std::string::npos))
                    ++answered;
                if (!good && result->status == 400 && result->body.find("ter:NotAuthorized") != std::string::npos)
                    ++refused;
            }
        });
    for (std::thread& c : clients)
        c.join();
    done = true;
    publisher.join();
    server.stop();
    EXPECT_EQ(answered, 4 * 8);
    EXPECT_EQ(refused, 4 * 2);
}

TEST(OnvifServer, ChunkedBodiesOverTheLimitAreRefusedOnEveryRouteWithoutGrowingMemory)
{
    OnvifDirectory directory;
    directory.publish({ camera("IT9507") });
    OnvifServer server("127.0.0.1", 0, qvhost::AuthFile::Credentials { "admin", "secret" }, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    constexpr std::size_t kFlood = 64 << 20;
    const char* kSoap = "Content-Type: application/soap+xml\r\n";
    qvhost::test::floodChunked(server.port(), "POST", "/onvif/466/device_service", kFlood, kSoap);
    const long before = qvhost::test::residentKib();
    struct Route {
        const char* method;
        const char* path;
    };
    for (const Route& route : { Route { "POST", "/onvif/466/device_service" },
             Route { "POST", "/onvif/466/media_service" }, Route { "POST", "/onvif/466/media2_service" },
             Route { "POST", "/onvif/466/ptz_service" }, Route { "POST", "/" },
             Route { "GET", "/onvif/466/device_service" }, Route { "PUT", "/onvif/466/device_service" } })
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qvhost::test::floodChunked(server.port(), route.method, route.path, kFlood, kSoap), 413)
                << route.method << " " << route.path;
    const long after = qvhost::test::residentKib();
    EXPECT_LT(after - before, 16 * 1024) << "from " << before << " KiB to " << after << " KiB";

    // Two Host headers are refused; one is served.
    httplib::Client client("127.0.0.1", server.port());
    httplib::Headers twice { { "Host", "127.0.0.1" }, { "Host", "camera.example" } };
    const std::string time
        = R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>)"
          R"(<GetSystemDateAndTime xmlns="http://www.onvif.org/ver10/device/wsdl"/></s:Body></s:Envelope>)";
    const auto refused = client.Post("/onvif/466/device_service", twice, time, "application/soap+xml");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    const auto answered = client.Post("/onvif/466/device_service", time, "application/soap+xml");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200) << answered->body;
}

TEST(OnvifServer, CredentialsAreAskedForBeforeTheBodyIsParsed)
{
    OnvifDirectory directory;
    directory.publish({ camera("IT9507") });
    OnvifServer server("127.0.0.1", 0, qvhost::AuthFile::Credentials { "admin", "secret" }, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        const char* what;
        std::string body;
        httplib::Headers headers;
        int status;
        bool challenged;
    };
    const Case cases[] = {
        // A client's first request, to learn the challenge.
        { "an empty request", "", {}, 401, true },
        { "blanks", " \r\n", {}, 401, true },
        // A digest that answers no challenge of ours: refused before the
        // (malformed) body is looked at.
        { "a stale digest with a malformed body", "not XML",
            { { "Authorization",
                "Digest username=\"admin\", realm=\"qvhost onvif\", nonce=\"0\", uri=\"/onvif/466/device_service\", "
                "qop=auth, nc=00000001, cnonce=\"1\", response=\"0\"" } },
            401, true },
        // Without a digest, a body is what may carry a token.
        { "a malformed body without credentials", "not XML", {}, 400, false },
    };
    for (const Case& c : cases) {
        const auto answer = client.Post("/onvif/466/device_service", c.headers, c.body, "application/soap+xml");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
        EXPECT_EQ(answer->has_header("WWW-Authenticate"), c.challenged) << c.what;
    }
}

} // namespace
