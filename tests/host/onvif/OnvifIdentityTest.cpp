#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/onvif/OnvifIdentity.h"

namespace {

using qvhost::OnvifIdentity;

// "02:51:56:xx:xx:xx" in lower-case hexadecimal.
bool ours(const std::string& mac)
{
    if (mac.size() != 17 || mac.rfind("02:51:56:", 0) != 0)
        return false;
    for (std::size_t i = 9; i < mac.size(); ++i)
        if (i % 3 == 2 ? mac[i] != ':' : !std::isxdigit(static_cast<unsigned char>(mac[i])) || std::isupper(mac[i]))
            return false;
    return true;
}

TEST(OnvifIdentity, MacAddressesAreLocallyAdministeredAndDistinctForNumberedAndNamedCameras)
{
    std::set<std::string> seen;
    const std::string cameras[] = { "0", "1", "466", "65535", "8388607", "8388608", "cam-a", "cam-b", "" };
    for (const std::string& camera : cameras) {
        const std::string mac = OnvifIdentity::macAddress(camera);
        EXPECT_TRUE(ours(mac)) << mac;
        EXPECT_TRUE(seen.insert(mac).second) << camera << " shares " << mac;
        EXPECT_EQ(OnvifIdentity::macAddress(camera), mac);
    }
    EXPECT_EQ(OnvifIdentity::macAddress("466"), "02:51:56:00:01:d2");
}

TEST(OnvifIdentity, TheTransmittersSerialIsKeptAndItsSharedHardwareIdMadeDistinct)
{
    struct Case {
        const char* serial;
        const char* hardware;
        const char* camera;
        const char* wantSerial;
        const char* wantHardware;
    };
    const Case cases[] = {
        { "SN466", "HW-1", "466", "SN466", "HW-1/466" },
        { "SN467", "HW-1", "467", "SN467", "HW-1/467" },
        // A record the transmitter has not filled yet.
        { "NONE", "NONE", "468", "TX468", "unknown/468" },
        { "", "", "469", "TX469", "unknown/469" },
        { "unknown", "unknown", "470", "TX470", "unknown/470" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnvifIdentity::serialNumber(c.serial, c.camera), c.wantSerial);
        EXPECT_EQ(OnvifIdentity::hardwareId(c.hardware, c.camera), c.wantHardware);
    }
}

} // namespace
