#pragma once
// Family 0x05 of the TxRC record: pan, tilt and zoom, with the wire layout of
// each section and the bodies of the family's commands.

#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"
#include "rc/RcList.h"

namespace rc {

struct PtzConfig {
    RCString name;
    std::uint8_t useCount = 0;
    RCString token;
    std::int16_t defaultPanSpeed = 0;
    std::int16_t defaultTiltSpeed = 0;
    std::int16_t defaultZoomSpeed = 0;
    std::uint32_t defaultTimeout = 0;
    std::uint16_t panLimitMin = 0;
    std::uint16_t panLimitMax = 0;
    std::uint16_t tiltLimitMin = 0;
    std::uint16_t tiltLimitMax = 0;
    std::uint16_t zoomLimitMin = 0;
    std::uint16_t zoomLimitMax = 0;
    std::uint8_t eFlipMode = 0;
    std::uint8_t reverseMode = 0;
    RCString videoSrcToken; // extension
};

// 0x8500 reply.
struct PtzConfigs {
    RcList<PtzConfig> list;
    std::uint8_t extensionFlag = 0;
};

// 0x0501 request (selector), 0x8501 reply.
struct PtzStatus {
    RCString selector;
    std::int16_t panPosition = 0;
    std::int16_t tiltPosition = 0;
    std::int16_t zoomPosition = 0;
    std::uint8_t panTiltMoveStatus = 0;
    std::uint8_t zoomMoveStatus = 0;
    RCString error;
    std::uint8_t UTCHour = 0;
    std::uint8_t UTCMinute = 0;
    std::uint8_t UTCSecond = 0;
    std::uint16_t UTCYear = 0;
    std::uint8_t UTCMonth = 0;
    std::uint8_t UTCDay = 0;
};

struct Preset {
    RCString presetName;
    RCString presetToken;
    std::int16_t panPosition = 0;
    std::int16_t tiltPosition = 0;
    std::int16_t zoomPosition = 0;
};

// 0x0502 request (selector), 0x8502 reply.
struct Presets {
    RCString selector;
    RcList<Preset> list;
};

// 0x0582 request (three strings), 0x8582 reply (token).
struct SetPreset {
    RCString string1;
    RCString string2;
    RCString string3;
    RCString presetToken;
};

// The PTZ commands A to H (0x0580, 0x0581, 0x0583 to 0x0588): request fields
// whose meaning is not fixed and which no reply fills. G uses the string of F.
struct PtzCommands {
    struct {
        RCString string1, string2;
        std::int16_t short1 = 0, short2 = 0, short3 = 0;
    } a;
    struct {
        RCString string1, string2;
    } b;
    struct SixShorts {
        RCString string1;
        std::int16_t short1 = 0, short2 = 0, short3 = 0, short4 = 0, short5 = 0, short6 = 0;
    } c, d;
    struct {
        RCString string1;
        std::int16_t short1 = 0, short2 = 0, short3 = 0;
        std::uint32_t dword1 = 0;
    } e;
    struct {
        RCString string1;
    } f;
    struct {
        std::int16_t short1 = 0, short2 = 0, short3 = 0;
    } g;
    struct {
        RCString string1;
        std::uint8_t byte1 = 0;
    } h;
};

struct Ptz {
    PtzConfigs configs;
    PtzStatus status;
    Presets presets;
    SetPreset setPreset;
    PtzCommands commands;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, PtzConfig& s)
{
    v.string("name", s.name);
    v.u8("useCount", s.useCount);
    v.string("token", s.token);
    v.i16("defaultPanSpeed", s.defaultPanSpeed);
    v.i16("defaultTiltSpeed", s.defaultTiltSpeed);
    v.i16("defaultZoomSpeed", s.defaultZoomSpeed);
    v.u32("defaultTimeout", s.defaultTimeout);
    v.u16("panLimitMin", s.panLimitMin);
    v.u16("panLimitMax", s.panLimitMax);
    v.u16("tiltLimitMin", s.tiltLimitMin);
    v.u16("tiltLimitMax", s.tiltLimitMax);
    v.u16("zoomLimitMin", s.zoomLimitMin);
    v.u16("zoomLimitMax", s.zoomLimitMax);
    v.u8("eFlipMode", s.eFlipMode);
    v.u8("reverseMode", s.reverseMode);
}

template <class V> void describeExtension(V& v, PtzConfig& s)
{
    v.string("videoSrcToken", s.videoSrcToken);
}

template <class V> void describe(V& v, PtzStatus& s)
{
    v.i16("panPosition", s.panPosition);
    v.i16("tiltPosition", s.tiltPosition);
    v.i16("zoomPosition", s.zoomPosition);
    v.u8("panTiltMoveStatus", s.panTiltMoveStatus);
    v.u8("zoomMoveStatus", s.zoomMoveStatus);
    v.string("error", s.error);
    v.u8("UTCHour", s.UTCHour);
    v.u8("UTCMinute", s.UTCMinute);
    v.u8("UTCSecond", s.UTCSecond);
    v.u16("UTCYear", s.UTCYear);
    v.u8("UTCMonth", s.UTCMonth);
    v.u8("UTCDay", s.UTCDay);
}

template <class V> void describe(V& v, Preset& s)
{
    v.string("presetName", s.presetName);
    v.string("presetToken", s.presetToken);
    v.i16("panPosition", s.panPosition);
    v.i16("tiltPosition", s.tiltPosition);
    v.i16("zoomPosition", s.zoomPosition);
}

template <class V> void describe(V& v, PtzCommands::SixShorts& s)
{
    v.string("string1", s.string1);
    v.i16("short1", s.short1);
    v.i16("short2", s.short2);
    v.i16("short3", s.short3);
    v.i16("short4", s.short4);
    v.i16("short5", s.short5);
    v.i16("short6", s.short6);
}

// Bodies by command code ----------------------------------------------------

inline constexpr const char* kPtzConfigsSizeMessage
    = "Configuration Extend2 List Size = %u Not Equal To Configuration List Size!!\n";

// The body of `code` within family 0x05; false when the family has no such
// command.
template <class V> bool visitPtzBody(V& v, Ptz& s, std::uint16_t code)
{
    PtzCommands& c = s.commands;
    switch (code) {
    case 0x0500: // getPTZConfig
        return true;
    case 0x8500:
        v.list("ptzConfigList", s.configs.list);
        v.listExtension("extensionFlag", s.configs.extensionFlag, s.configs.list, kPtzConfigsSizeMessage);
        return true;
    case 0x0501: // getPTZStatus
        v.string("selector", s.status.selector);
        return true;
    case 0x8501:
        describe(v, s.status);
        return true;
    case 0x0502: // getPresets
        v.string("selector", s.presets.selector);
        return true;
    case 0x8502:
        v.list("presetList", s.presets.list);
        return true;
    case 0x0582: // setPreset: three strings ask, the token comes back
        v.string("string1", s.setPreset.string1);
        v.string("string2", s.setPreset.string2);
        v.string("string3", s.setPreset.string3);
        return true;
    case 0x8582:
        v.string("presetToken", s.setPreset.presetToken);
        return true;
    case 0x0580: // PTZ command A
        v.string("string1", c.a.string1);
        v.string("string2", c.a.string2);
        v.i16("short1", c.a.short1);
        v.i16("short2", c.a.short2);
        v.i16("short3", c.a.short3);
        return true;
    case 0x0581: // PTZ command B
        v.string("string1", c.b.string1);
        v.string("string2", c.b.string2);
        return true;
    case 0x0583: // PTZ command C
        describe(v, c.c);
        return true;
    case 0x0584: // PTZ command D
        describe(v, c.d);
        return true;
    case 0x0585: // PTZ command E
        v.string("string1", c.e.string1);
        v.i16("short1", c.e.short1);
        v.i16("short2", c.e.short2);
        v.i16("short3", c.e.short3);
        v.u32("dword1", c.e.dword1);
        return true;
    case 0x0586: // PTZ command F
        v.string("string1", c.f.string1);
        return true;
    case 0x0587: // PTZ command G: the string of F, then its own three values
        v.string("string1", c.f.string1);
        v.i16("short1", c.g.short1);
        v.i16("short2", c.g.short2);
        v.i16("short3", c.g.short3);
        return true;
    case 0x0588: // PTZ command H
        v.string("string1", c.h.string1);
        v.u8("byte1", c.h.byte1);
        return true;
    default:
        return false;
    }
}

} // namespace rc
