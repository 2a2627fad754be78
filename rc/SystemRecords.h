#pragma once
// Family 0x01 of the TxRC record: device and system, with the wire layout of
// each section and the bodies of the family's commands.

#include <array>
#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"

namespace rc {

// 0x8100 reply.
struct DeviceCapability {
    std::uint32_t supportedFeatures = 0;
};

// 0x8101 reply.
struct DeviceInformation {
    RCString manufactureName;
    RCString modelName;
    RCString firmwareVersion;
    RCString serialNumber;
    RCString hardwareId;
};

// 0x8102 reply, 0x0182 request.
struct HostName {
    RCString hostName;
};

// 0x8103 reply, 0x0183 request.
struct DateTime {
    std::array<std::uint8_t, 3> countryCode {};
    std::uint8_t countryRegionID = 0;
    std::uint8_t daylightSavings = 0;
    std::uint8_t timeZone = 0; // hours; bit 7 set east of UTC
    std::uint8_t UTCHour = 0;
    std::uint8_t UTCMinute = 0;
    std::uint8_t UTCSecond = 0;
    std::uint16_t UTCYear = 0;
    std::uint8_t UTCMonth = 0;
    std::uint8_t UTCDay = 0;
    std::uint8_t extensionFlag = 0;
    std::uint16_t UTCMillisecond = 0;
    std::uint8_t timeAdjustmentMode = 0;
    std::uint32_t timeAdjustmentCriterionMax = 0;
    std::uint32_t timeAdjustmentCriterionMin = 0;
    std::uint16_t timeSyncDuration = 0;
};

// 0x0104 request (selector), 0x8104 reply (log).
struct SystemLog {
    std::uint8_t selector = 0;
    RCString systemLog;
};

// The fourteen on-screen display bytes and the text; 0x8105 reply and 0x0185
// request here, and the video on-screen display of the media family.
struct OsdSettings {
    std::uint8_t dateEnable = 0;
    std::uint8_t datePosition = 0;
    std::uint8_t dateFormat = 0;
    std::uint8_t timeEnable = 0;
    std::uint8_t timePosition = 0;
    std::uint8_t timeFormat = 0;
    std::uint8_t logoEnable = 0;
    std::uint8_t logoPosition = 0;
    std::uint8_t logoOption = 0;
    std::uint8_t detailInfoEnable = 0;
    std::uint8_t detailInfoPosition = 0;
    std::uint8_t detailInfoOption = 0;
    std::uint8_t textEnable = 0;
    std::uint8_t textPosition = 0;
    RCString text;
};

// 0x0180 request (selector), 0x8180 reply (message).
struct SystemReboot {
    std::uint8_t selector = 0;
    RCString rebootMessage;
};

// 0x0181 request (system command A).
struct SystemCommandA {
    std::uint8_t selector = 0;
};

// 0x0186 request (selector and a string), 0x8186 reply (message).
struct FirmwareUpgrade {
    std::uint8_t selector = 0;
    RCString string1;
    RCString message;
};

struct DeviceSystem {
    DeviceCapability capability;
    DeviceInformation information;
    HostName hostName;
    DateTime dateTime;
    SystemLog log;
    OsdSettings osd;
    SystemReboot reboot;
    SystemCommandA commandA;
    FirmwareUpgrade firmwareUpgrade;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, DeviceInformation& s)
{
    v.string("manufactureName", s.manufactureName);
    v.string("modelName", s.modelName);
    v.string("firmwareVersion", s.firmwareVersion);
    v.string("serialNumber", s.serialNumber);
    v.string("hardwareId", s.hardwareId);
}

template <class V> void describe(V& v, DateTime& s)
{
    v.bytes("countryCode", s.countryCode, Show::Chars);
    v.u8("countryRegionID", s.countryRegionID);
    v.u8("daylightSavings", s.daylightSavings);
    v.u8("timeZone", s.timeZone, Show::Hex2);
    v.u8("UTCHour", s.UTCHour);
    v.u8("UTCMinute", s.UTCMinute);
    v.u8("UTCSecond", s.UTCSecond);
    v.u16("UTCYear", s.UTCYear);
    v.u8("UTCMonth", s.UTCMonth);
    v.u8("UTCDay", s.UTCDay);
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u16("UTCMillisecond", s.UTCMillisecond);
        v.u8("timeAdjustmentMode", s.timeAdjustmentMode);
        v.u32("timeAdjustmentCriterionMax", s.timeAdjustmentCriterionMax);
        v.u32("timeAdjustmentCriterionMin", s.timeAdjustmentCriterionMin);
        v.u16("timeSyncDuration", s.timeSyncDuration);
    });
}

template <class V> void describe(V& v, OsdSettings& s)
{
    v.u8("dateEnable", s.dateEnable);
    v.u8("datePosition", s.datePosition);
    v.u8("dateFormat", s.dateFormat);
    v.u8("timeEnable", s.timeEnable);
    v.u8("timePosition", s.timePosition);
    v.u8("timeFormat", s.timeFormat);
    v.u8("logoEnable", s.logoEnable);
    v.u8("logoPosition", s.logoPosition);
    v.u8("logoOption", s.logoOption);
    v.u8("detailInfoEnable", s.detailInfoEnable);
    v.u8("detailInfoPosition", s.detailInfoPosition);
    v.u8("detailInfoOption", s.detailInfoOption);
    v.u8("textEnable", s.textEnable);
    v.u8("textPosition", s.textPosition);
    v.string("text", s.text);
}

// Bodies by command code ----------------------------------------------------

// The body of `code` within family 0x01; false when the family has no such
// command.
template <class V> bool visitSystemBody(V& v, DeviceSystem& s, std::uint16_t code)
{
    switch (code) {
    case 0x0100: // getDeviceCapability
        return true;
    case 0x8100:
        v.u32("supportedFeatures", s.capability.supportedFeatures, Show::Hex);
        return true;
    case 0x0101: // getDeviceInformation
        return true;
    case 0x8101:
        describe(v, s.information);
        return true;
    case 0x0102: // getHostname
        return true;
    case 0x8102:
    case 0x0182: // setHostname
        v.string("hostName", s.hostName.hostName);
        return true;
    case 0x0103: // getSystemDateAndTime
        return true;
    case 0x8103:
    case 0x0183: // setSystemDateAndTime
        describe(v, s.dateTime);
        return true;
    case 0x0104: // getSystemLog: a selector byte asks, the log comes back
        v.u8("selector", s.log.selector);
        return true;
    case 0x8104:
        v.string("systemLog", s.log.systemLog);
        return true;
    case 0x0105: // getOSDInfo
        return true;
    case 0x8105:
    case 0x0185: // setOSDInfo
        describe(v, s.osd);
        return true;
    case 0x0180: // systemReboot: a selector byte asks, a message comes back
        v.u8("selector", s.reboot.selector);
        return true;
    case 0x8180:
        v.string("rebootMessage", s.reboot.rebootMessage);
        return true;
    case 0x0181: // system command A
        v.u8("selector", s.commandA.selector);
        return true;
    case 0x0186: // upgradeSystemFirmware: selector and string ask, a message comes back
        v.u8("selector", s.firmwareUpgrade.selector);
        v.string("string1", s.firmwareUpgrade.string1);
        return true;
    case 0x8186:
        v.string("message", s.firmwareUpgrade.message);
        return true;
    default:
        return false;
    }
}

} // namespace rc
