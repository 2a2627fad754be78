#pragma once
// The metadata commands of the TxRC record (codes 0xE0xx, replies 0xF0xx),
// with the wire layout of their section and their bodies.

#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"

namespace rc {

// 0xF001 reply, 0xE081 request.
struct MetadataSettings {
    std::uint8_t deviceInfoEnable = 1;
    std::uint16_t deviceInfoPeriod = 1000;
    std::uint8_t streamInfoEnable = 1;
    std::uint16_t streamInfoPeriod = 1000;
    std::uint8_t motionDetectorEnable = 1;
    std::uint16_t motionDetectorPeriod = 1000;
};

// Kept for the unsolicited 0xF000 message, which is accepted without being
// read: these fields only ever hold their defaults.
struct MetadataStream {
    std::uint16_t version = 19;
    std::uint8_t type = 1;
    RCString ruleToken;
    std::uint32_t objectID = 0;
    std::uint8_t UTCHour = 0;
    std::uint8_t UTCMinute = 0;
    std::uint8_t UTCSecond = 0;
    std::uint16_t UTCYear = 0;
    std::uint8_t UTCMonth = 0;
    std::uint8_t UTCDay = 0;
    std::uint8_t extensionFlag = 0;
    RCString videoSrcToken;
};

struct Metadata {
    MetadataSettings settings;
    MetadataStream stream;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, MetadataSettings& s)
{
    v.u8("deviceInfoEnable", s.deviceInfoEnable);
    v.u16("deviceInfoPeriod", s.deviceInfoPeriod);
    v.u8("streamInfoEnable", s.streamInfoEnable);
    v.u16("streamInfoPeriod", s.streamInfoPeriod);
    v.u8("motionDetectorEnable", s.motionDetectorEnable);
    v.u16("motionDetectorPeriod", s.motionDetectorPeriod);
}

// The stream section has no wire layout of its own; this lists its fields so
// that the record's defaults reach them.
template <class V> void describe(V& v, MetadataStream& s)
{
    v.u16("version", s.version);
    v.u8("type", s.type);
    v.string("ruleToken", s.ruleToken);
    v.u32("objectID", s.objectID);
    v.u8("UTCHour", s.UTCHour);
    v.u8("UTCMinute", s.UTCMinute);
    v.u8("UTCSecond", s.UTCSecond);
    v.u16("UTCYear", s.UTCYear);
    v.u8("UTCMonth", s.UTCMonth);
    v.u8("UTCDay", s.UTCDay);
    v.u8("extensionFlag", s.extensionFlag);
    v.string("videoSrcToken", s.videoSrcToken);
}

// Bodies by command code ----------------------------------------------------

// The body of `code` among the metadata commands; false for any other code.
template <class V> bool visitMetadataBody(V& v, Metadata& s, std::uint16_t code)
{
    switch (code) {
    case 0xE001: // getMetadataSettings
        return true;
    case 0xF001:
    case 0xE081: // setMetadataSettings
        describe(v, s.settings);
        return true;
    default:
        return false;
    }
}

} // namespace rc
