#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "host/onvif/DeviceService.h"
#include "host/onvif/OnvifIdentity.h"

namespace {

using qvhost::DeviceService;
using qvhost::OnvifCamera;
using qvhost::OnvifIdentity;
using qvhost::SoapEnvelope;
using qvhost::SoapRequest;

SoapRequest parse(const std::string& operation, const std::string& arguments = {})
{
    std::string error;
    const auto request
        = SoapRequest::parse(std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><)")
                + operation + " xmlns=\"" + DeviceService::kNamespace + "\">" + arguments + "</" + operation
                + "></s:Body></s:Envelope>",
            error);
    EXPECT_TRUE(request) << error;
    return *request;
}

// A camera as the gateway publishes it, with the identity the transmitter
// gives (two units of one model share the hardware id).
OnvifCamera published(const std::string& id, const std::string& serial, const std::string& hardware)
{
    OnvifCamera c;
    c.id = id;
    c.endpoint = "bd66059c-3b7a-423c-9694-86451f42cade";
    c.serialNumber = OnvifIdentity::serialNumber(serial, id);
    c.hardwareId = OnvifIdentity::hardwareId(hardware, id);
    c.profiles.push_back({ 0, 1280, 720, 25.0f, 900, "rtsp://192.0.2.7:8554/" + id + "/0", "" });
    return c;
}

SoapEnvelope::Reply ask(const OnvifCamera& camera, const std::string& operation, const std::string& arguments = {})
{
    const DeviceService service(
        camera, "http://192.0.2.7:8000/onvif/" + camera.id + "/", "192.0.2.7", { "admin", true });
    return service.answer(parse(operation, arguments), std::chrono::system_clock::now());
}

TEST(DeviceService, SettingsAndSystemActionsAreRefusedAsNotSupported)
{
    const OnvifCamera camera = published("466", "SN466", "HW-1");
    for (const char* operation : { "SetNetworkInterfaces", "SetDNS", "SetNTP", "SetNetworkProtocols",
             "SetDiscoveryMode", "CreateUsers", "DeleteUsers", "SetUser", "SetHostname", "SetNetworkDefaultGateway",
             "SetSystemDateAndTime", "SetScopes", "AddScopes", "RemoveScopes", "SystemReboot",
             "SetSystemFactoryDefault", "UpgradeSystemFirmware", "Reboot" }) {
        const SoapEnvelope::Reply reply = ask(camera, operation, "<Anything>1</Anything>");
        ASSERT_TRUE(reply.fault) << operation << " succeeded silently: " << reply.body;
        EXPECT_EQ(reply.fault->code, "s:Receiver") << operation;
        EXPECT_EQ(reply.fault->subcode, "ter:ActionNotSupported") << operation;
        EXPECT_EQ(reply.fault->httpStatus, 500) << operation;
    }
}

TEST(DeviceService, ReadOnlySettingsAnswerWhatIsTrue)
{
    const OnvifCamera camera = published("466", "SN466", "HW-1");
    struct Case {
        const char* operation;
        std::vector<const char*> holds;
    };
    const Case cases[] = {
        { "GetNetworkInterfaces",
            { "<tt:HwAddress>02:51:56:00:01:d2</tt:HwAddress>", "<tt:Address>192.0.2.7</tt:Address>" } },
        { "GetDNS", { "<tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP>" } },
        { "GetNTP", { "<tds:NTPInformation><tt:FromDHCP>false</tt:FromDHCP>" } },
        { "GetNetworkDefaultGateway", { "<tds:NetworkGateway>" } },
        { "GetNetworkProtocols",
            { "<tt:Name>HTTP</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>8000</tt:Port>",
                "<tt:Name>RTSP</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>8554</tt:Port>" } },
        { "GetDiscoveryMode", { "<tds:DiscoveryMode>Discoverable</tds:DiscoveryMode>" } },
        { "GetUsers", { "<tt:Username>admin</tt:Username><tt:UserLevel>Administrator</tt:UserLevel>" } },
        { "GetEndpointReference", { "<tds:GUID>urn:uuid:bd66059c-3b7a-423c-9694-86451f42cade</tds:GUID>" } },
        { "GetWsdlUrl", { "<tds:WsdlUrl>" } },
    };
    for (const Case& c : cases) {
        const SoapEnvelope::Reply reply = ask(camera, c.operation);
        ASSERT_FALSE(reply.fault) << c.operation << ": " << reply.fault->reason;
        for (const char* text : c.holds)
            EXPECT_NE(reply.body.find(text), std::string::npos)
                << c.operation << " lacks " << text << ": " << reply.body;
    }
    // Without credentials there is no user, without discovery no discovery.
    const DeviceService open(camera, "http://192.0.2.7:8000/onvif/466/", "192.0.2.7", { "", false });
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(open.answer(parse("GetUsers"), now).body, "<tds:GetUsersResponse></tds:GetUsersResponse>");
    EXPECT_NE(open.answer(parse("GetDiscoveryMode"), now).body.find("NonDiscoverable"), std::string::npos);
}

TEST(DeviceService, BadArgumentsGetTheMatchingFault)
{
    const OnvifCamera camera = published("466", "SN466", "HW-1");
    struct Case {
        const char* operation;
        const char* arguments;
        const char* code;
        const char* subcode;
        const char* detail;
    };
    const Case cases[] = {
        { "GetCapabilities", "<Category>PTZ</Category>", "s:Receiver", "ter:ActionNotSupported", "ter:NoSuchService" },
        { "GetCapabilities", "<Category>Media</Category><Category>Imaging</Category>", "s:Receiver",
            "ter:ActionNotSupported", "ter:NoSuchService" },
        { "GetCapabilities", "<Category>Everything</Category>", "s:Sender", "ter:InvalidArgVal", "" },
        { "GetServices", "<IncludeCapability>maybe</IncludeCapability>", "s:Sender", "ter:InvalidArgVal", "" },
        { "GetSomethingElse", "", "s:Receiver", "ter:ActionNotSupported", "" },
    };
    for (const Case& c : cases) {
        const SoapEnvelope::Reply reply = ask(camera, c.operation, c.arguments);
        ASSERT_TRUE(reply.fault) << c.operation << " " << c.arguments;
        EXPECT_EQ(reply.fault->code, c.code) << c.arguments;
        EXPECT_EQ(reply.fault->subcode, c.subcode) << c.arguments;
        EXPECT_EQ(reply.fault->detail, c.detail) << c.arguments;
    }
    // One category asks for that part only.
    const SoapEnvelope::Reply media = ask(camera, "GetCapabilities", "<Category>Media</Category>");
    ASSERT_FALSE(media.fault);
    EXPECT_NE(media.body.find("<tt:Media>"), std::string::npos);
    EXPECT_EQ(media.body.find("<tt:Device>"), std::string::npos);
}

TEST(DeviceService, TwoCamerasOfOneModelShowDistinctSerialHardwareIdAndMac)
{
    // Two units as their transmitters describe them, and two whose
    // transmitters have not said yet.
    const OnvifCamera cameras[] = { published("466", "SN466", "HW-1"), published("467", "SN467", "HW-1"),
        published("468", "NONE", "NONE"), published("469", "", "") };
    std::set<std::string> serials, hardware, macs;
    for (const OnvifCamera& camera : cameras) {
        const std::string information = ask(camera, "GetDeviceInformation").body;
        const std::string interfaces = ask(camera, "GetNetworkInterfaces").body;
        const std::size_t from = interfaces.find("<tt:HwAddress>");
        const std::size_t to = interfaces.find("</tt:HwAddress>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << interfaces;
        const std::string mac = interfaces.substr(from + 14, to - from - 14);
        EXPECT_EQ(mac, OnvifIdentity::macAddress(camera.id));
        macs.insert(mac);
        serials.insert(camera.serialNumber);
        hardware.insert(camera.hardwareId);
        EXPECT_NE(
            information.find("<tds:SerialNumber>" + camera.serialNumber + "</tds:SerialNumber>"), std::string::npos);
        // Stable: the same again.
        EXPECT_EQ(ask(camera, "GetNetworkInterfaces").body, interfaces);
    }
    EXPECT_EQ(serials.size(), 4u);
    EXPECT_EQ(hardware.size(), 4u);
    EXPECT_EQ(macs.size(), 4u);
    // What the transmitter says is kept.
    EXPECT_EQ(cameras[0].serialNumber, "SN466");
    EXPECT_EQ(cameras[0].hardwareId.rfind("HW-1", 0), 0u);
}

} // namespace
