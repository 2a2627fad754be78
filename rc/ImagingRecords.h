/*
 * Holds the imaging sections of the record and maps them to wire bodies for whichever visitor is
 * passed in. visitImagingBody picks the body by command code and names its fields in wire order,
 * directly for short bodies and through the describe functions for the settings and options. A
 * request and its reply share one section, so values read from a settings reply are the ones a
 * later set request sends. The sequence of calls is the wire format: reordering, adding or
 * dropping one breaks the match with the other side.
 */
#pragma once
// Family 0x03 of the TxRC record: imaging, with the wire layout of each
// section and the bodies of the family's commands.

#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"

namespace rc {

// 0x0300 request (selector), 0x8300 reply, 0x0380 request (selector and the
// settings in the request order).
struct ImagingSettings {
    // Goes out with both 0x0300 and 0x0380 but is not part of 0x8300, so reading the settings
    // reply leaves it as it was and the set request can reuse it.
    RCString selector;
    // From here to imageStabilizationLevel the members match the run shared by reply and request.
    // The wire order comes from the calls in describeImagingCommon, though, so moving a member
    // here changes no byte sent.
    std::uint8_t backlightCompensationMode = 0;
    float backlightCompensationLevel = 0;
    float brightness = 0;
    float colorSaturation = 0;
    float contrast = 0;
    std::uint8_t exposureMode = 0;
    std::uint8_t exposurePriority = 0;
    // The edges travel as bottom, top, right, left. All four are uint16, so swapping two would
    // keep the body's size and show only as wrong values.
    std::uint16_t exposureWindowBottom = 0;
    std::uint16_t exposureWindowTop = 0;
    std::uint16_t exposureWindowRight = 0;
    std::uint16_t exposureWindowLeft = 0;
    // Times are uint32 while gains and irises are floats, so a reply that ends before them leaves
    // 255 here (the fallback 0xFF) but 0.0 in those.
    std::uint32_t minExposureTime = 0;
    std::uint32_t maxExposureTime = 0;
    float exposureMinGain = 0;
    float exposureMaxGain = 0;
    float exposureMinIris = 0;
    float exposureMaxIris = 0;
    std::uint32_t exposureTime = 0;
    float exposureGain = 0;
    float exposureIris = 0;
    std::uint8_t autoFocusMode = 0;
    float focusDefaultSpeed = 0;
    float focusNearLimit = 0;
    float focusFarLimit = 0;
    std::uint8_t irCutFilterMode = 0;
    float sharpness = 0;
    std::uint8_t wideDynamicRangeMode = 0;
    float wideDynamicRangeLevel = 0;
    std::uint8_t whiteBalanceMode = 0;
    float whiteBalanceCrGain = 0;
    float whiteBalanceCbGain = 0;
    std::uint8_t analogTVOutputStandard = 0;
    float imageStabilizationLevel = 0;
    // In a reply only the value 1 brings the tail; with another value FieldReader skips the tail
    // fields and they keep what they held before. In a request the tail is written whatever the
    // flag says.
    std::uint8_t extensionFlag = 0;
    std::uint8_t flickerControl = 0;
    std::uint8_t imageStabilizationMode = 0;
    std::uint8_t deNoiseMode = 0;
    float deNoiseStrength = 0;
    std::uint8_t backLightControlMode = 0;
    float backLightControlStrength = 0;
    std::uint8_t extra1 = 0; // 0x0380 only; meaning not fixed, no reply fills it
};

// 0x0301 request (selector), 0x8301 reply.
struct ImagingStatus {
    RCString selector;
    std::uint32_t position = 0;
    std::uint8_t moveStatus = 0;
    RCString error;
};

// 0x0302 request (selector), 0x8302 reply.
struct ImagingOptions {
    // Sent only by 0x0302; the describe function for this struct leaves it out because the reply
    // does not carry it.
    RCString selector;
    std::uint8_t backlightCompensationMode = 0;
    float backlightCompensationLevelMin = 0;
    float backlightCompensationLevelMax = 0;
    float brightnessMin = 0;
    float brightnessMax = 0;
    float colorSaturationMin = 0;
    float colorSaturationMax = 0;
    float contrastMin = 0;
    float contrastMax = 0;
    std::uint8_t exposureMode = 0;
    std::uint8_t exposurePriority = 0;
    // The limit at the start of a name and the one at its end are independent: minExposureTimeMax
    // and maxExposureTimeMin are separate fields, neighbours on the wire and of the same type, so
    // a mix-up shifts nothing.
    std::uint32_t minExposureTimeMin = 0;
    std::uint32_t minExposureTimeMax = 0;
    std::uint32_t maxExposureTimeMin = 0;
    std::uint32_t maxExposureTimeMax = 0;
    float exposureMinGainMin = 0;
    float exposureMinGainMax = 0;
    float exposureMaxGainMin = 0;
    float exposureMaxGainMax = 0;
    float exposureMinIrisMin = 0;
    float exposureMinIrisMax = 0;
    float exposureMaxIrisMin = 0;
    float exposureMaxIrisMax = 0;
    std::uint32_t exposureTimeMin = 0;
    std::uint32_t exposureTimeMax = 0;
    float exposureGainMin = 0;
    float exposureGainMax = 0;
    float exposureIrisMin = 0;
    float exposureIrisMax = 0;
    std::uint8_t autoFocusMode = 0;
    float focusDefaultSpeedMin = 0;
    float focusDefaultSpeedMax = 0;
    float focusNearLimitMin = 0;
    float focusNearLimitMax = 0;
    float focusFarLimitMin = 0;
    float focusFarLimitMax = 0;
    std::uint8_t irCutFilterMode = 0;
    float sharpnessMin = 0;
    float sharpnessMax = 0;
    std::uint8_t wideDynamicRangeMode = 0;
    float wideDynamicRangeLevelMin = 0;
    float wideDynamicRangeLevelMax = 0;
    std::uint8_t whiteBalanceMode = 0;
    float whiteBalanceCrGainMin = 0;
    float whiteBalanceCrGainMax = 0;
    float whiteBalanceCbGainMin = 0;
    float whiteBalanceCbGainMax = 0;
    // From here the order parts from that of the settings: the stabilization fields come before
    // flickerControl and analogTVOutputStandard, and no extension flag guards the rest.
    std::uint8_t imageStabilizationMode = 0;
    float imageStabilizationLevelMin = 0;
    float imageStabilizationLevelMax = 0;
    std::uint8_t flickerControl = 0;
    std::uint8_t analogTVOutputStandard = 0;
    std::uint8_t deNoiseMode = 0;
    float deNoiseStrengthMin = 0;
    float deNoiseStrengthMax = 0;
    std::uint8_t backLightControlMode = 0;
    float backLightControlStrengthMin = 0;
    float backLightControlStrengthMax = 0;
};

// 0x037F request (selector), 0x837F reply (data), 0x03FF request (both).
struct UserDefinedSettings {
    RCString selector;
    RCString userDefinedData;
};

// 0x0381 request (imaging command A); meaning not fixed, no reply fills it.
struct ImagingCommandA {
    RCString string1;
    float float1 = 0;
    float float2 = 0;
    float float3 = 0;
    float float4 = 0;
    float float5 = 0;
};

// 0x0382 request (imaging command B).
struct ImagingCommandB {
    RCString string1;
};

// Each section keeps its own selector: setting the one in settings has no effect on a status,
// options or user-defined request.
struct Imaging {
    ImagingSettings settings;
    ImagingStatus status;
    ImagingOptions options;
    UserDefinedSettings userDefined;
    ImagingCommandA commandA;
    ImagingCommandB commandB;
};

// Sections in wire order ----------------------------------------------------

// The fields that 0x8300 and 0x0380 share, up to imageStabilizationLevel.
template <class V> void describeImagingCommon(V& v, ImagingSettings& s)
{
    // This run takes 100 bytes: eight uint8, four uint16, three uint32 and eighteen floats (8 + 8
    // + 12 + 72). A change here alters both the reply and the set request.
    v.u8("backlightCompensationMode", s.backlightCompensationMode);
    v.f32("backlightCompensationLevel", s.backlightCompensationLevel);
    v.f32("brightness", s.brightness);
    v.f32("colorSaturation", s.colorSaturation);
    v.f32("contrast", s.contrast);
    v.u8("exposureMode", s.exposureMode);
    v.u8("exposurePriority", s.exposurePriority);
    // Three uint8 and four floats come before this field, so it starts at the odd offset 19 of the
    // run; the wire has no alignment, and a struct cannot be laid over it.
    v.u16("exposureWindowBottom", s.exposureWindowBottom);
    v.u16("exposureWindowTop", s.exposureWindowTop);
    v.u16("exposureWindowRight", s.exposureWindowRight);
    v.u16("exposureWindowLeft", s.exposureWindowLeft);
    v.u32("minExposureTime", s.minExposureTime);
    v.u32("maxExposureTime", s.maxExposureTime);
    v.f32("exposureMinGain", s.exposureMinGain);
    v.f32("exposureMaxGain", s.exposureMaxGain);
    v.f32("exposureMinIris", s.exposureMinIris);
    v.f32("exposureMaxIris", s.exposureMaxIris);
    v.u32("exposureTime", s.exposureTime);
    v.f32("exposureGain", s.exposureGain);
    v.f32("exposureIris", s.exposureIris);
    v.u8("autoFocusMode", s.autoFocusMode);
    v.f32("focusDefaultSpeed", s.focusDefaultSpeed);
    v.f32("focusNearLimit", s.focusNearLimit);
    v.f32("focusFarLimit", s.focusFarLimit);
    v.u8("irCutFilterMode", s.irCutFilterMode);
    v.f32("sharpness", s.sharpness);
    v.u8("wideDynamicRangeMode", s.wideDynamicRangeMode);
    v.f32("wideDynamicRangeLevel", s.wideDynamicRangeLevel);
    v.u8("whiteBalanceMode", s.whiteBalanceMode);
    v.f32("whiteBalanceCrGain", s.whiteBalanceCrGain);
    v.f32("whiteBalanceCbGain", s.whiteBalanceCbGain);
    v.u8("analogTVOutputStandard", s.analogTVOutputStandard);
    v.f32("imageStabilizationLevel", s.imageStabilizationLevel);
}

// 0x8300 reply: flickerControl opens the tail.
template <class V> void describeImagingReply(V& v, ImagingSettings& s)
{
    describeImagingCommon(v, s);
    // The flag lies at offset 100, so a reply without the tail has 101 bytes and one with flag 1
    // has 113. Capturing by reference works because the reader, writer and sizer call the lambda,
    // if at all, before extension returns.
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u8("flickerControl", s.flickerControl);
        v.u8("imageStabilizationMode", s.imageStabilizationMode);
        v.u8("deNoiseMode", s.deNoiseMode);
        v.f32("deNoiseStrength", s.deNoiseStrength);
        v.u8("backLightControlMode", s.backLightControlMode);
        v.f32("backLightControlStrength", s.backLightControlStrength);
    });
}

// 0x0380 request, unlike the reply: flickerControl comes before the flag, and
// a byte of its own follows the flag.
template <class V> void describeImagingRequest(V& v, ImagingSettings& s)
{
    v.string("selector", s.selector);
    describeImagingCommon(v, s);
    // Stands ahead of the flag and outside the tail, whereas in the reply it is the first tail
    // byte. Using one function for both bodies would put the flag one byte off.
    v.u8("flickerControl", s.flickerControl);
    // This tail also has 12 bytes, because extra1 takes the place flickerControl has in the reply.
    // With a 3-byte selector the whole request is 7 + 100 + 1 + 1 + 12 = 121 bytes.
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u8("extra1", s.extra1);
        v.u8("imageStabilizationMode", s.imageStabilizationMode);
        v.u8("deNoiseMode", s.deNoiseMode);
        v.f32("deNoiseStrength", s.deNoiseStrength);
        v.u8("backLightControlMode", s.backLightControlMode);
        v.f32("backLightControlStrength", s.backLightControlStrength);
    });
}

template <class V> void describe(V& v, ImagingOptions& s)
{
    // The size is fixed at 196 bytes: 12 uint8, 6 uint32 and 40 floats (12 + 24 + 160), with no
    // optional tail.
    v.u8("backlightCompensationMode", s.backlightCompensationMode);
    v.f32("backlightCompensationLevelMin", s.backlightCompensationLevelMin);
    v.f32("backlightCompensationLevelMax", s.backlightCompensationLevelMax);
    v.f32("brightnessMin", s.brightnessMin);
    v.f32("brightnessMax", s.brightnessMax);
    v.f32("colorSaturationMin", s.colorSaturationMin);
    v.f32("colorSaturationMax", s.colorSaturationMax);
    v.f32("contrastMin", s.contrastMin);
    v.f32("contrastMax", s.contrastMax);
    v.u8("exposureMode", s.exposureMode);
    v.u8("exposurePriority", s.exposurePriority);
    v.u32("minExposureTimeMin", s.minExposureTimeMin);
    v.u32("minExposureTimeMax", s.minExposureTimeMax);
    v.u32("maxExposureTimeMin", s.maxExposureTimeMin);
    v.u32("maxExposureTimeMax", s.maxExposureTimeMax);
    v.f32("exposureMinGainMin", s.exposureMinGainMin);
    v.f32("exposureMinGainMax", s.exposureMinGainMax);
    v.f32("exposureMaxGainMin", s.exposureMaxGainMin);
    v.f32("exposureMaxGainMax", s.exposureMaxGainMax);
    v.f32("exposureMinIrisMin", s.exposureMinIrisMin);
    v.f32("exposureMinIrisMax", s.exposureMinIrisMax);
    v.f32("exposureMaxIrisMin", s.exposureMaxIrisMin);
    v.f32("exposureMaxIrisMax", s.exposureMaxIrisMax);
    v.u32("exposureTimeMin", s.exposureTimeMin);
    v.u32("exposureTimeMax", s.exposureTimeMax);
    v.f32("exposureGainMin", s.exposureGainMin);
    v.f32("exposureGainMax", s.exposureGainMax);
    v.f32("exposureIrisMin", s.exposureIrisMin);
    v.f32("exposureIrisMax", s.exposureIrisMax);
    v.u8("autoFocusMode", s.autoFocusMode);
    v.f32("focusDefaultSpeedMin", s.focusDefaultSpeedMin);
    v.f32("focusDefaultSpeedMax", s.focusDefaultSpeedMax);
    v.f32("focusNearLimitMin", s.focusNearLimitMin);
    v.f32("focusNearLimitMax", s.focusNearLimitMax);
    v.f32("focusFarLimitMin", s.focusFarLimitMin);
    v.f32("focusFarLimitMax", s.focusFarLimitMax);
    v.u8("irCutFilterMode", s.irCutFilterMode);
    v.f32("sharpnessMin", s.sharpnessMin);
    v.f32("sharpnessMax", s.sharpnessMax);
    v.u8("wideDynamicRangeMode", s.wideDynamicRangeMode);
    v.f32("wideDynamicRangeLevelMin", s.wideDynamicRangeLevelMin);
    v.f32("wideDynamicRangeLevelMax", s.wideDynamicRangeLevelMax);
    v.u8("whiteBalanceMode", s.whiteBalanceMode);
    v.f32("whiteBalanceCrGainMin", s.whiteBalanceCrGainMin);
    v.f32("whiteBalanceCrGainMax", s.whiteBalanceCrGainMax);
    v.f32("whiteBalanceCbGainMin", s.whiteBalanceCbGainMin);
    v.f32("whiteBalanceCbGainMax", s.whiteBalanceCbGainMax);
    // Show::Hex matters only to the dump; the reader, writer and sizer ignore it.
    v.u8("imageStabilizationMode", s.imageStabilizationMode, Show::Hex);
    v.f32("imageStabilizationLevelMin", s.imageStabilizationLevelMin);
    v.f32("imageStabilizationLevelMax", s.imageStabilizationLevelMax);
    v.u8("flickerControl", s.flickerControl);
    v.u8("analogTVOutputStandard", s.analogTVOutputStandard, Show::Hex);
    v.u8("deNoiseMode", s.deNoiseMode, Show::Hex);
    v.f32("deNoiseStrengthMin", s.deNoiseStrengthMin);
    v.f32("deNoiseStrengthMax", s.deNoiseStrengthMax);
    v.u8("backLightControlMode", s.backLightControlMode, Show::Hex);
    v.f32("backLightControlStrengthMin", s.backLightControlStrengthMin);
    v.f32("backLightControlStrengthMax", s.backLightControlStrengthMax);
}

// Bodies by command code ----------------------------------------------------

// The body of `code` within family 0x03; false when the family has no such
// command.
template <class V> bool visitImagingBody(V& v, Imaging& s, std::uint16_t code)
{
    // A reply code is its request code plus 0x8000, and a set code is its get code plus 0x80:
    // 0x0300 gives 0x8300 and 0x0380, 0x037F gives 0x837F and 0x03FF.
    switch (code) {
    case 0x0300: // getImagingSettings
        v.string("selector", s.settings.selector);
        return true;
    case 0x8300:
        describeImagingReply(v, s.settings);
        return true;
    case 0x0380: // setImagingSettings: the 0x0300 selector, then the request order
        describeImagingRequest(v, s.settings);
        return true;
    case 0x0301: // getStatus
        v.string("selector", s.status.selector);
        return true;
    case 0x8301:
        // The body is 9 bytes plus the error text: 4, 1 and the text's 4-byte count, which is
        // there even when the text is empty.
        v.u32("position", s.status.position);
        v.u8("moveStatus", s.status.moveStatus);
        v.string("error", s.status.error);
        return true;
    case 0x0302: // getOptions
        v.string("selector", s.options.selector);
        return true;
    case 0x8302:
        describe(v, s.options);
        return true;
    case 0x037F: // getUserDefinedSettings
        v.string("selector", s.userDefined.selector);
        return true;
    case 0x837F:
        v.string("userDefinedData", s.userDefined.userDefinedData);
        return true;
    case 0x03FF: // setUserDefinedSettings: the 0x037F selector, then the data
        v.string("selector", s.userDefined.selector);
        v.string("userDefinedData", s.userDefined.userDefinedData);
        return true;
    case 0x0381: // imaging command A
        // Five floats follow the string with no flag or count between them: a 3-byte string makes
        // the body 4 + 3 + 20 = 27 bytes.
        v.string("string1", s.commandA.string1);
        v.f32("float1", s.commandA.float1);
        v.f32("float2", s.commandA.float2);
        v.f32("float3", s.commandA.float3);
        v.f32("float4", s.commandA.float4);
        v.f32("float5", s.commandA.float5);
        return true;
    case 0x0382: // imaging command B
        v.string("string1", s.commandB.string1);
        return true;
    default:
        // Codes such as 0x8380 and 0x83FF, the reply forms of the set codes, also end here, with
        // neither the visitor nor the record touched.
        return false;
    }
}

} // namespace rc
