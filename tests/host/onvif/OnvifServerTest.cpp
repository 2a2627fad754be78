#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include "host/onvif/OnvifServer.h"
#include "tests/host/console/ChunkedFlood.h"
#include "tests/host/onvif/SoapCall.h"

namespace {

using qvhost::OnvifCamera;
using qvhost::OnvifDirectory;
using qvhost::OnvifServer;

constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kMedia2 = "http://www.onvif.org/ver20/media/wsdl";

// A request for the operation (with its arguments) without credentials.
std::string request(const std::string& operation, const char* ns = kDevice, const std::string& arguments = {})
{
    return std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><)") + operation
        + " xmlns=\"" + ns + "\">" + arguments + "</" + operation + "></s:Body></s:Envelope>";
}

// A request with a token made now; the nonce's length is a multiple of 3.
std::string signedRequest(const std::string& nonce, const std::string& password,
    const std::string& operation = "GetDeviceInformation", const char* ns = kDevice, const std::string& arguments = {})
{
    return qvhost::test::soapWithToken(
        "<" + operation + " xmlns=\"" + ns + "\">" + arguments + "</" + operation + ">", nonce, password);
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
        // Sharing has to be offered before bind. On Linux a second socket that offers it too could
        // then bind the same port, and connections would be spread over both listeners.
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays 0, so the system picks a free one; getsockname then writes the real
        // number into the same structure.
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // If a step fails, port_ remains 0, which the test checks for before it uses the listener.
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
    // Port 0 lets the system choose, so the port must be asked for after start. Without
    // credentials, requests need no security header.
    OnvifServer server("0.0.0.0", 0, std::nullopt, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client client("127.0.0.1", server.port());
    for (const char* op : { "GetStreamUri", "GetSnapshotUri" }) {
        // Both operations get the same body; StreamSetup belongs to GetStreamUri, and
        // GetSnapshotUri must answer in spite of it.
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
                    signedRequest(nonce, good ? "secret" : "guess"), "application/soap+xml");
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

// A camera with both profiles, their streams and snapshots.
OnvifCamera streamingCamera()
{
    OnvifCamera c = camera("IT9507");
    c.profiles.push_back({ 0, 1280, 720, 25.0f, 900, "rtsp://127.0.0.1:8554/466/0",
        "http://127.0.0.1:8080/api/cameras/466/encoders/0/snapshot.jpg" });
    c.profiles.push_back({ 1, 640, 360, 25.0f, 100, "rtsp://127.0.0.1:8554/466/1",
        "http://127.0.0.1:8080/api/cameras/466/encoders/1/snapshot.jpg" });
    return c;
}

// A nonce of 12 bytes (whole base64 groups) that no other request uses.
std::string freshNonce()
{
    static std::atomic<int> next { 0 };
    std::string nonce = "fresh-" + std::to_string(next++);
    nonce.resize(12, '.');
    return nonce;
}

TEST(OnvifServer, OnboardingCallsAnswerWithoutCredentialsAndEveryOtherCallAsksForThem)
{
    OnvifDirectory directory;
    directory.publish({ streamingCamera() });
    OnvifServer server("127.0.0.1", 0, qvhost::AuthFile::Credentials { "admin", "secret" }, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client client("127.0.0.1", server.port());
    struct Call {
        const char* service;
        const char* operation;
        const char* ns;
        std::string arguments;
        const char* response; // what the answer holds
        bool open;
    };
    const std::string profile = "<ProfileToken>profile_0</ProfileToken>";
    const Call calls[] = {
        { "device_service", "GetSystemDateAndTime", kDevice, "", "<tds:GetSystemDateAndTimeResponse>", true },
        { "device_service", "GetCapabilities", kDevice, "<Category>All</Category>", "<tds:GetCapabilitiesResponse>",
            true },
        { "device_service", "GetServices", kDevice, "<IncludeCapability>true</IncludeCapability>",
            "<tds:GetServicesResponse>", true },
        { "device_service", "GetServiceCapabilities", kDevice, "", "<tds:GetServiceCapabilitiesResponse>", true },
        { "device_service", "GetWsdlUrl", kDevice, "", "<tds:GetWsdlUrlResponse>", true },
        { "device_service", "GetHostname", kDevice, "", "<tds:GetHostnameResponse>", true },
        { "device_service", "GetEndpointReference", kDevice, "",
            "<tds:GUID>urn:uuid:bd66059c-3b7a-423c-9694-86451f42cade</tds:GUID>", true },
        { "media_service", "GetServiceCapabilities", kMedia, "", "<trt:GetServiceCapabilitiesResponse>", true },
        { "media2_service", "GetServiceCapabilities", kMedia2, "", "<tr2:GetServiceCapabilitiesResponse>", true },
        { "device_service", "GetDeviceInformation", kDevice, "", "<tds:GetDeviceInformationResponse>", false },
        { "device_service", "GetScopes", kDevice, "", "<tds:GetScopesResponse>", false },
        { "device_service", "GetNetworkInterfaces", kDevice, "", "<tds:GetNetworkInterfacesResponse>", false },
        { "device_service", "GetUsers", kDevice, "", "<tt:Username>admin</tt:Username>", false },
        { "media_service", "GetProfiles", kMedia, "", "<trt:GetProfilesResponse>", false },
        { "media_service", "GetStreamUri", kMedia,
            "<StreamSetup><Stream>RTP-Unicast</Stream><Transport><Protocol>RTSP</Protocol></Transport></StreamSetup>"
                + profile,
            "<tt:Uri>rtsp://127.0.0.1:8554/466/0</tt:Uri>", false },
        { "media_service", "SetSynchronizationPoint", kMedia, profile, "<trt:SetSynchronizationPointResponse", false },
        { "media2_service", "GetProfiles", kMedia2, "", "<tr2:GetProfilesResponse>", false },
        { "media2_service", "SetSynchronizationPoint", kMedia2, profile, "<tr2:SetSynchronizationPointResponse",
            false },
    };
    for (const Call& call : calls) {
        const std::string path = std::string("/onvif/466/") + call.service;
        const auto bare = client.Post(path, request(call.operation, call.ns, call.arguments), "application/soap+xml");
        ASSERT_TRUE(bare) << call.operation;
        EXPECT_EQ(bare->status, call.open ? 200 : 401) << call.service << " " << call.operation << ": " << bare->body;
        EXPECT_EQ(bare->has_header("WWW-Authenticate"), !call.open) << call.operation;
        EXPECT_EQ(bare->body.find(call.response) != std::string::npos, call.open) << call.operation;

        const auto signedIn = client.Post(path,
            signedRequest(freshNonce(), "secret", call.operation, call.ns, call.arguments), "application/soap+xml");
        ASSERT_TRUE(signedIn) << call.operation;
        EXPECT_EQ(signedIn->status, 200) << call.service << " " << call.operation << ": " << signedIn->body;
        EXPECT_NE(signedIn->body.find(call.response), std::string::npos) << call.operation << ": " << signedIn->body;
    }

    // A token that comes with an onboarding call is not looked at: a wrong
    // one is answered, and a right one's nonce is still unused after it.
    const auto wrong = client.Post(
        "/onvif/466/device_service", signedRequest(freshNonce(), "guess", "GetHostname"), "application/soap+xml");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 200) << wrong->body;
    const std::string nonce = freshNonce();
    for (const char* operation : { "GetCapabilities", "GetDeviceInformation" }) {
        const auto answer = client.Post(
            "/onvif/466/device_service", signedRequest(nonce, "secret", operation), "application/soap+xml");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << operation << ": " << answer->body;
    }
    // Another service's capabilities at the device's address are not offered there.
    const auto elsewhere
        = client.Post("/onvif/466/device_service", request("GetServiceCapabilities", kMedia), "application/soap+xml");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 500);
    EXPECT_NE(elsewhere->body.find("ter:ActionNotSupported"), std::string::npos);
}

// The value of an attribute or element named name anywhere under node.
std::string find(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node n = node; n; n = n.next_sibling()) {
        for (const pugi::xml_attribute& a : n.attributes())
            if (std::string(a.name()) == name)
                return a.value();
        const std::string local = std::string(n.name()).substr(std::string(n.name()).find(':') + 1);
        if (n.type() == pugi::node_element && local == name)
            return n.text().get();
        if (std::string found = find(n.first_child(), name); !found.empty())
            return found;
    }
    return {};
}

TEST(OnvifServer, CapabilitiesAgreeWithEveryServicesOwnAndWithWhatIsServed)
{
    OnvifDirectory directory;
    OnvifCamera withoutSnapshots = streamingCamera();
    withoutSnapshots.id = "467";
    for (OnvifCamera::Profile& p : withoutSnapshots.profiles)
        p.snapshotUri.clear();
    directory.publish({ streamingCamera(), withoutSnapshots });
    OnvifServer server("127.0.0.1", 0, std::nullopt, directory);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    httplib::Client client("127.0.0.1", server.port());
    auto ask = [&](const std::string& camera, const char* service, const std::string& body) {
        pugi::xml_document document;
        const auto answer = client.Post("/onvif/" + camera + "/" + service, body, "application/soap+xml");
        EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
        if (answer)
            document.load_string(answer->body.c_str());
        return document;
    };
    for (const auto& [camera, snapshots] : { std::pair { "466", "true" }, std::pair { "467", "false" } }) {
        const pugi::xml_document all = ask(camera, "device_service", request("GetCapabilities"));
        const pugi::xml_document services = ask(
            camera, "device_service", request("GetServices", kDevice, "<IncludeCapability>true</IncludeCapability>"));
        const pugi::xml_document media = ask(camera, "media_service", request("GetServiceCapabilities", kMedia));
        const pugi::xml_document media2 = ask(camera, "media2_service", request("GetServiceCapabilities", kMedia2));
        // RTP over RTSP/TCP (and the tunnel over HTTP) is served, multicast is not.
        for (const char* name : { "RTP_TCP", "RTP_RTSP_TCP" }) {
            EXPECT_EQ(find(all, name), "true") << name;
            EXPECT_EQ(find(media, name), "true") << name;
        }
        EXPECT_EQ(find(media2, "RTP_RTSP_TCP"), "true");
        EXPECT_EQ(find(media2, "RTSPStreaming"), "true");
        for (const pugi::xml_document* d : { &all, &media, &media2 })
            EXPECT_EQ(find(*d, "RTPMulticast"), "false");
        EXPECT_EQ(find(media, "qvh:KeyFrameOnJoin"), "RTP_RTSP_TCP");
        EXPECT_EQ(find(media, "SnapshotUri"), snapshots) << camera;
        EXPECT_EQ(find(media2, "SnapshotUri"), snapshots) << camera;
        // The two fixed profiles and the eight a client may make.
        EXPECT_EQ(find(media, "MaximumNumberOfProfiles"), "10");
        EXPECT_EQ(find(all, "MaximumNumberOfProfiles"), "10");
        EXPECT_EQ(find(media, "OSD"), "true");
        // GetServices holds each service's own answer, at the address GetCapabilities names.
        const std::string mediaCapabilities = [&] {
            std::ostringstream text;
            media.select_node("//*[local-name()='Capabilities']").node().print(text, "", pugi::format_raw);
            return text.str();
        }();
        bool listed = false;
        for (const pugi::xpath_node& entry : services.select_nodes("//*[local-name()='Service']")) {
            if (std::string(entry.node().first_child().text().get()) != kMedia)
                continue;
            listed = true;
            std::ostringstream text;
            entry.node().select_node("*[local-name()='Capabilities']/*").node().print(text, "", pugi::format_raw);
            EXPECT_EQ(text.str(), mediaCapabilities);
            EXPECT_EQ(std::string(entry.node().select_node("*[local-name()='XAddr']").node().text().get()),
                std::string(all.select_node("//*[local-name()='Media']/*[local-name()='XAddr']").node().text().get()));
        }
        EXPECT_TRUE(listed);
    }
}

} // namespace
