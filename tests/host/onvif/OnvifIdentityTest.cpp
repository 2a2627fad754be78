#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/onvif/OnvifIdentity.h"

namespace {

using qvhost::OnvifIdentity;

TEST(OnvifIdentity, MacAddressesAreLocallyAdministeredAndDistinctForNumberedAndNamedCameras)
{
    std::set<std::string> seen;
    const std::string cameras[] = { "0", "1", "466", "65535", "8388607", "8388608", "cam-a", "cam-b", "" };
    for (const std::string& camera : cameras) {
        const std::string mac = OnvifIdentity::macAddress(camera);
        EXPECT_TRUE(std::regex_match(mac, std::regex("02:51:56:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}"))) << mac;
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
