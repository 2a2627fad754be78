/*
 * Lays out the family's messages as ordered calls on a visitor, so one description serves any type
 * V that offers string, u8, u16, list and listExtension. Media holds the state of the whole
 * family, and visitMediaBody picks the part that a command code carries. It visits short bodies in
 * place and hands larger ones to the describe overloads, which also lay out the list elements
 * declared here. Three replies call list first and then listExtension on the same list, for the
 * fields kept in describeExtension. The order of the visitor calls sets the wire order; the order
 * of struct members does not.
 */
#pragma once
// Family 0x04 of the TxRC record: media profiles, sources, encoders and the
// video on-screen display, with the wire layout of each section and the bodies
// of the family's commands.

#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"
#include "rc/RcList.h"
#include "rc/SystemRecords.h"

namespace rc {

// A flat record: the source, encoder, output and decoder parts are prefixed fields, not nested
// structs. Its describe has no branches, so a part that a profile does not use still takes its
// place in the layout.
struct Profile {
    RCString name;
    RCString token;
    RCString videoSrcName;
    RCString videoSrcToken;
    RCString videoSrcSourceToken;
    std::uint8_t videoSrcUseCount = 0;
    std::uint16_t videoSrcBounds_x = 0;
    std::uint16_t videoSrcBounds_y = 0;
    std::uint16_t videoSrcBoundsWidth = 0;
    std::uint16_t videoSrcBoundsHeight = 0;
    std::uint8_t videoSrcRotateMode = 0;
    std::uint16_t videoSrcRotateDegree = 0;
    std::uint8_t videoSrcMirrorMode = 0;
    RCString audioSrcName;
    RCString audioSrcToken;
    RCString audioSrcSourceToken;
    std::uint8_t audioSrcUseCount = 0;
    RCString videoEncName;
    RCString videoEncToken;
    std::uint8_t videoEncUseCount = 0;
    std::uint8_t videoEncEncodingMode = 0;
    std::uint16_t videoEncResolutionWidth = 0;
    std::uint16_t videoEncResolutionHeight = 0;
    std::uint8_t videoEncQuality = 0;
    std::uint8_t videoEncRateControlFrameRateLimit = 0;
    std::uint8_t videoEncRateControlEncodingInterval = 0;
    std::uint16_t videoEncRateControlBitrateLimit = 0;
    std::uint8_t videoEncRateControlType = 0;
    std::uint8_t videoEncGovLength = 0;
    std::uint8_t videoEncProfile = 0;
    RCString audioEncName;
    RCString audioEncToken;
    std::uint8_t audioEncUseCount = 0;
    std::uint8_t audioEncEncoding = 0;
    std::uint16_t audioEncBitrate = 0;
    std::uint16_t audioEncSampleRate = 0;
    RCString audioOutputName;
    RCString audioOutputToken;
    RCString audioOutputOutputToken;
    std::uint8_t audioOutputUseCount = 0;
    std::uint8_t audioOutputSendPrimacy = 0;
    std::uint8_t audioOutputOutputLevel = 0;
    RCString audioDecName;
    RCString audioDecToken;
    std::uint8_t audioDecUseCount = 0;
    // Left out of describe and visited by describeExtension instead. A new element keeps 0 here
    // when no extension is visited, so a 0 alone does not tell a sent zero from a value that was
    // not sent.
    std::uint16_t videoEncConfigRateControlTargetBitrateLimit = 0; // extension
};

// 0x8400 reply.
struct Profiles {
    RcList<Profile> list;
    // One flag for the whole list, not one per profile. It goes to listExtension together with the
    // list.
    std::uint8_t extensionFlag = 0;
};

struct VideoSource {
    RCString token;
    std::uint8_t frameRate = 0;
    std::uint16_t resolutionWidth = 0;
    std::uint16_t resolutionHeight = 0;
};

// Used in two messages, as an element of the 0x8402 list and inside SetVideoSourceConfig for
// 0x0482. A change to its describe therefore changes both layouts.
struct VideoSourceConfig {
    RCString name;
    RCString token;
    RCString srcToken;
    std::uint8_t useCount = 0;
    std::uint16_t bounds_x = 0;
    std::uint16_t bounds_y = 0;
    std::uint16_t boundsWidth = 0;
    std::uint16_t boundsHeight = 0;
    std::uint8_t rotateMode = 0;
    std::uint16_t rotateDegree = 0;
    std::uint8_t mirrorMode = 0;
    // Reached through describeExtension alone, so setting it in a 0x0482 request has no effect on
    // what is visited.
    std::uint8_t maxFrameRate = 0; // extension
};

// 0x8402 reply.
struct VideoSourceConfigs {
    RcList<VideoSourceConfig> list;
    std::uint8_t extensionFlag = 0;
};

// 0x0403 request (selector), 0x8403 reply.
struct GuaranteedEncs {
    // The 0x8403 body does not visit this field, so visiting a reply leaves the selector of the
    // request in place.
    RCString selector;
    // Carried as a field of its own. It is not derived here from the four counts below, so code
    // that changes one of them must also set this.
    std::uint8_t TotallNum = 0;
    std::uint8_t JPEGNum = 0;
    std::uint8_t H264Num = 0;
    std::uint8_t MPEG4Num = 0;
    std::uint8_t MPEG2Num = 0;
};

// An element of the 0x8404 reply, and the single 0x0484 request copy, which
// is filled from one element before a change is sent.
struct VideoEncoderConfig {
    RCString name;
    RCString token;
    std::uint8_t useCount = 0;
    std::uint8_t encoding = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t quality = 0;
    std::uint8_t frameRateLimit = 0;
    std::uint8_t encodingInterval = 0;
    std::uint16_t bitrateLimit = 0;
    std::uint8_t rateControlType = 0;
    std::uint8_t govLength = 0;
    std::uint8_t profile = 0;
    // Travels two ways: after the list as an extension in 0x8404, but in line after extra2 in
    // 0x0484.
    std::uint16_t targetBitrateLimit = 0; // extension
    std::uint16_t aspectRatio = 0; // extension
    std::uint8_t extra1 = 0; // request bytes whose meaning is not fixed; no reply fills them
    std::uint8_t extra2 = 0;
};

// 0x8404 reply.
struct VideoEncoderConfigs {
    RcList<VideoEncoderConfig> list;
    std::uint8_t extensionFlag = 0;
};

struct AudioSource {
    RCString token;
    std::uint8_t channels = 0;
};

struct AudioSourceConfig {
    RCString name;
    RCString token;
    RCString sourceToken;
    std::uint8_t useCount = 0;
};

// Not interchangeable with SetAudioEncoderConfig, although the two share six fields: the first two
// strings are visited in the opposite order, and the set request ends with one more byte.
struct AudioEncoderConfig {
    RCString token;
    RCString name;
    std::uint8_t useCount = 0;
    std::uint8_t encoding = 0;
    std::uint16_t bitrate = 0;
    std::uint16_t sampleRate = 0;
};

// 0x0408 request (two selectors), 0x8408 reply.
struct VideoSrcConfigOptions {
    // The selectors belong to the 0x0408 request and are left out of this struct's describe, which
    // covers the 0x8408 reply alone. Visiting the reply leaves them as the request had them.
    RCString selector1;
    RCString selector2;
    std::uint16_t boundsRange_X_Min = 0;
    std::uint16_t boundsRange_X_Max = 0;
    std::uint16_t boundsRange_Y_Min = 0;
    std::uint16_t boundsRange_Y_Max = 0;
    std::uint16_t boundsRange_Width_Min = 0;
    std::uint16_t boundsRange_Width_Max = 0;
    std::uint16_t boundsRange_Height_Min = 0;
    std::uint16_t boundsRange_Heigh_Max = 0;
    RcList<RCString> videoSrcTokensAvailableList;
    std::uint8_t rotateModeOptions = 0;
    // Has no matching maximum in the layout, unlike the bounds and frame rate ranges around it.
    std::uint16_t rotateDegreeMinOption = 0;
    std::uint8_t mirrorModeOptions = 0;
    std::uint8_t maxFrameRateMin = 0;
    std::uint8_t maxFrameRateMax = 0;
};

struct Resolution {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// 0x0409 request (two selectors), 0x8409 reply.
struct VideoEncConfigOptions {
    // As in VideoSrcConfigOptions, both selectors are visited by the request case in
    // visitMediaBody and not by describe.
    RCString selector1;
    RCString selector2;
    std::uint8_t encodingOption = 0;
    RcList<Resolution> resolutionsAvailableList;
    std::uint8_t qualityMin = 0;
    std::uint8_t qualityMax = 0;
    std::uint8_t frameRateMin = 0;
    std::uint8_t frameRateMax = 0;
    std::uint8_t encodingIntervalMin = 0;
    std::uint8_t encodingIntervalMax = 0;
    std::uint16_t bitrateRangeMin = 0;
    std::uint16_t bitrateRangeMax = 0;
    std::uint8_t rateControlTypeOptions = 0;
    std::uint8_t govLengthRangeMin = 0;
    std::uint8_t govLengthRangeMax = 0;
    std::uint8_t profileOptions = 0;
    std::uint16_t targetBitrateRangeMin = 0;
    std::uint16_t targetBitrateRangeMax = 0;
    // Plain 16-bit values in the same Hex4 form that describeExtension uses for
    // VideoEncoderConfig::aspectRatio.
    RcList<std::uint16_t> aspectRatioList;
};

// 0x040A request (two selectors), 0x840A reply.
struct AudioSrcConfigOptions {
    RCString selector1;
    RCString selector2;
    RcList<RCString> audioSrcTokensAvailableList;
};

// Holds a list of its own, so the 0x840B reply is a list of lists: an option with three sample
// rates is longer than one with a single rate, and elements have no fixed size.
struct AudioEncoderOption {
    std::uint8_t encodingOption = 0;
    std::uint16_t bitrateRangeMin = 0;
    std::uint16_t bitrateRangeMax = 0;
    RcList<std::uint16_t> sampleRateAvailableList;
};

// 0x040B request (two selectors), 0x840B reply.
struct AudioEncConfigOptions {
    RCString selector1;
    RCString selector2;
    RcList<AudioEncoderOption> list;
};

// 0x0440 request (selector), 0x8440 reply, 0x04C0 request (both).
struct VideoOsdConfig {
    RCString selector;
    // Shared by the 0x8440 reply and the 0x04C0 request. Settings can be read, changed in place
    // and sent back, but visiting a new reply with a reading visitor replaces edits that have not
    // been sent yet.
    OsdSettings osd;
};

struct Point {
    std::uint16_t polygon_x = 0;
    std::uint16_t polygon_y = 0;
};

// 0x0441 request (selector), 0x8441 reply, 0x04C1 request (both).
struct PrivateArea {
    RCString selector;
    // Like VideoOsdConfig::osd, this list and the enable byte below serve both the reply and the
    // set request, so an incoming 0x8441 replaces a pending change.
    RcList<Point> polygon;
    std::uint8_t privateAreaEnable = 0;
};

// 0x0482 request: the fields of a 0x8402 element (its maxFrameRate is not
// sent), then three bytes of its own.
struct SetVideoSourceConfig {
    // Nested so that the request reuses the describe of the list element; the three extra bytes
    // then follow mirrorMode directly.
    VideoSourceConfig config;
    std::uint8_t extra1 = 0; // meaning not fixed
    std::uint8_t extra2 = 0;
    std::uint8_t extra3 = 0;
};

// 0x0486 request: the fields of a 0x8406 element, then a byte of its own.
struct SetAudioSourceConfig {
    AudioSourceConfig config;
    std::uint8_t extra1 = 0; // meaning not fixed
};

// 0x0487 request.
struct SetAudioEncoderConfig {
    // Spelled out instead of nesting AudioEncoderConfig, because that struct's describe puts token
    // before name and this request needs name first.
    RCString name;
    RCString token;
    std::uint8_t useCount = 0;
    std::uint8_t encoding = 0;
    std::uint16_t bitrate = 0;
    std::uint16_t sampleRate = 0;
    std::uint8_t extra1 = 0; // meaning not fixed
};

// 0x0480 request (media command A).
struct MediaCommandA {
    RCString selector;
};

// 0x04C2 request (media command B); meaning not fixed.
struct MediaCommandB {
    RCString string1;
    std::uint8_t byte1 = 0;
};

// Requests and replies of one command share a member, for example videoSrcConfigOptions for 0x0408
// and 0x8408. Four set requests (0x0482, 0x0484, 0x0486 and 0x0487) have members of their own, so
// preparing one leaves the received lists untouched. The display and the private area have no such
// separate copy.
struct Media {
    Profiles profiles;
    RcList<VideoSource> videoSources; // 0x8401 reply
    VideoSourceConfigs videoSrcConfigs;
    GuaranteedEncs guaranteedEncs;
    VideoEncoderConfigs videoEncConfigs;
    RcList<AudioSource> audioSources; // 0x8405 reply
    RcList<AudioSourceConfig> audioSrcConfigs; // 0x8406 reply
    RcList<AudioEncoderConfig> audioEncConfigs; // 0x8407 reply
    VideoSrcConfigOptions videoSrcConfigOptions;
    VideoEncConfigOptions videoEncConfigOptions;
    AudioSrcConfigOptions audioSrcConfigOptions;
    AudioEncConfigOptions audioEncConfigOptions;
    VideoOsdConfig videoOsd;
    PrivateArea privateArea;
    MediaCommandA commandA;
    SetVideoSourceConfig setVideoSrcConfig;
    // A separate copy from the elements of videoEncConfigs. Filling it from an element carries
    // over name, token and the extension values, which 0x0484 sends in line.
    VideoEncoderConfig setVideoEncConfig; // 0x0484 request
    SetAudioSourceConfig setAudioSrcConfig;
    SetAudioEncoderConfig setAudioEncConfig;
    MediaCommandB commandB;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, Profile& s)
{
    // The calls run in wire order with no tags between fields. Moving one call, or changing u8 to
    // u16, would shift the meaning of the fields after it.
    v.string("name", s.name);
    v.string("token", s.token);
    v.string("videoSrcName", s.videoSrcName);
    v.string("videoSrcToken", s.videoSrcToken);
    v.string("videoSrcSourceToken", s.videoSrcSourceToken);
    v.u8("videoSrcUseCount", s.videoSrcUseCount);
    v.u16("videoSrcBounds_x", s.videoSrcBounds_x);
    v.u16("videoSrcBounds_y", s.videoSrcBounds_y);
    v.u16("videoSrcBoundsWidth", s.videoSrcBoundsWidth);
    v.u16("videoSrcBoundsHeight", s.videoSrcBoundsHeight);
    v.u8("videoSrcRotateMode", s.videoSrcRotateMode);
    v.u16("videoSrcRotateDegree", s.videoSrcRotateDegree);
    v.u8("videoSrcMirrorMode", s.videoSrcMirrorMode);
    v.string("audioSrcName", s.audioSrcName);
    v.string("audioSrcToken", s.audioSrcToken);
    v.string("audioSrcSourceToken", s.audioSrcSourceToken);
    v.u8("audioSrcUseCount", s.audioSrcUseCount);
    v.string("videoEncName", s.videoEncName);
    v.string("videoEncToken", s.videoEncToken);
    v.u8("videoEncUseCount", s.videoEncUseCount);
    v.u8("videoEncEncodingMode", s.videoEncEncodingMode);
    v.u16("videoEncResolutionWidth", s.videoEncResolutionWidth);
    v.u16("videoEncResolutionHeight", s.videoEncResolutionHeight);
    v.u8("videoEncQuality", s.videoEncQuality);
    v.u8("videoEncRateControlFrameRateLimit", s.videoEncRateControlFrameRateLimit);
    v.u8("videoEncRateControlEncodingInterval", s.videoEncRateControlEncodingInterval);
    v.u16("videoEncRateControlBitrateLimit", s.videoEncRateControlBitrateLimit);
    v.u8("videoEncRateControlType", s.videoEncRateControlType);
    v.u8("videoEncGovLength", s.videoEncGovLength);
    v.u8("videoEncProfile", s.videoEncProfile);
    v.string("audioEncName", s.audioEncName);
    v.string("audioEncToken", s.audioEncToken);
    v.u8("audioEncUseCount", s.audioEncUseCount);
    v.u8("audioEncEncoding", s.audioEncEncoding);
    v.u16("audioEncBitrate", s.audioEncBitrate);
    v.u16("audioEncSampleRate", s.audioEncSampleRate);
    v.string("audioOutputName", s.audioOutputName);
    v.string("audioOutputToken", s.audioOutputToken);
    v.string("audioOutputOutputToken", s.audioOutputOutputToken);
    v.u8("audioOutputUseCount", s.audioOutputUseCount);
    v.u8("audioOutputSendPrimacy", s.audioOutputSendPrimacy);
    v.u8("audioOutputOutputLevel", s.audioOutputOutputLevel);
    v.string("audioDecName", s.audioDecName);
    v.string("audioDecToken", s.audioDecToken);
    v.u8("audioDecUseCount", s.audioDecUseCount);
}

// Kept apart from describe because these values do not sit next to their element's other fields.
// Adding this call to describe would put the value in the middle of the list.
template <class V> void describeExtension(V& v, Profile& s)
{
    v.u16("videoEncConfigRateControlTargetBitrateLimit", s.videoEncConfigRateControlTargetBitrateLimit);
}

template <class V> void describe(V& v, VideoSource& s)
{
    v.string("token", s.token);
    v.u8("frameRate", s.frameRate);
    v.u16("resolutionWidth", s.resolutionWidth);
    v.u16("resolutionHeight", s.resolutionHeight);
}

template <class V> void describe(V& v, VideoSourceConfig& s)
{
    v.string("name", s.name);
    v.string("token", s.token);
    v.string("srcToken", s.srcToken);
    v.u8("useCount", s.useCount);
    v.u16("bounds_x", s.bounds_x);
    v.u16("bounds_y", s.bounds_y);
    v.u16("boundsWidth", s.boundsWidth);
    v.u16("boundsHeight", s.boundsHeight);
    v.u8("rotateMode", s.rotateMode);
    v.u16("rotateDegree", s.rotateDegree);
    v.u8("mirrorMode", s.mirrorMode);
}

// The 0x0482 request reuses describe but does not call this, which is why maxFrameRate stays out
// of that request.
template <class V> void describeExtension(V& v, VideoSourceConfig& s)
{
    v.u8("maxFrameRate", s.maxFrameRate);
}

// The fields a 0x8404 element and the 0x0484 request share, in this order.
template <class V> void describeVideoEncoderCommon(V& v, VideoEncoderConfig& s)
{
    // A field added or moved here changes the reply element and the set request together. A field
    // that belongs to one of them goes in describe, describeExtension or describeSetVideoEncoder
    // instead.
    v.string("name", s.name);
    v.string("token", s.token);
    v.u8("useCount", s.useCount);
    v.u8("encoding", s.encoding);
    v.u16("width", s.width);
    v.u16("height", s.height);
    v.u8("quality", s.quality);
    v.u8("frameRateLimit", s.frameRateLimit);
    v.u8("encodingInterval", s.encodingInterval);
    v.u16("bitrateLimit", s.bitrateLimit);
    v.u8("rateControlType", s.rateControlType);
    v.u8("govLength", s.govLength);
    v.u8("profile", s.profile);
}

// A 0x8404 element; its extension comes in the list's tail.
template <class V> void describe(V& v, VideoEncoderConfig& s)
{
    // Stops after profile, so a reply element leaves extra1 and extra2 at the 0 they start with.
    describeVideoEncoderCommon(v, s);
}

template <class V> void describeExtension(V& v, VideoEncoderConfig& s)
{
    v.u16("targetBitrateLimit", s.targetBitrateLimit);
    // Visited after targetBitrateLimit, as in the set request, but with Show::Hex4, which the set
    // request does not pass.
    v.u16("aspectRatio", s.aspectRatio, Show::Hex4);
}

// 0x0484 request, unlike the 0x8404 element: the two bytes of its own, then
// targetBitrateLimit and aspectRatio in line, no flag.
template <class V> void describeSetVideoEncoder(V& v, VideoEncoderConfig& s)
{
    // The order after the common part is extra1, extra2, targetBitrateLimit, aspectRatio. Calling
    // describeExtension before the extras would move two 16-bit values ahead of the two single
    // bytes.
    describeVideoEncoderCommon(v, s);
    v.u8("extra1", s.extra1);
    v.u8("extra2", s.extra2);
    v.u16("targetBitrateLimit", s.targetBitrateLimit);
    v.u16("aspectRatio", s.aspectRatio);
}

template <class V> void describe(V& v, AudioSource& s)
{
    v.string("token", s.token);
    v.u8("channels", s.channels);
}

template <class V> void describe(V& v, AudioSourceConfig& s)
{
    v.string("name", s.name);
    v.string("token", s.token);
    v.string("sourceToken", s.sourceToken);
    v.u8("useCount", s.useCount);
}

// A 0x8407 element: token before name.
template <class V> void describe(V& v, AudioEncoderConfig& s)
{
    // Both fields are strings, so swapping these two calls would still compile and would put names
    // where tokens belong.
    v.string("token", s.token);
    v.string("name", s.name);
    v.u8("useCount", s.useCount);
    v.u8("encoding", s.encoding);
    v.u16("bitrate", s.bitrate);
    v.u16("sampleRate", s.sampleRate);
}

template <class V> void describe(V& v, VideoSrcConfigOptions& s)
{
    // Bounds come as minimum and maximum pairs for x, y, width and height: eight 16-bit values
    // before the token list.
    v.u16("boundsRange_X_Min", s.boundsRange_X_Min);
    v.u16("boundsRange_X_Max", s.boundsRange_X_Max);
    v.u16("boundsRange_Y_Min", s.boundsRange_Y_Min);
    v.u16("boundsRange_Y_Max", s.boundsRange_Y_Max);
    v.u16("boundsRange_Width_Min", s.boundsRange_Width_Min);
    v.u16("boundsRange_Width_Max", s.boundsRange_Width_Max);
    v.u16("boundsRange_Height_Min", s.boundsRange_Height_Min);
    v.u16("boundsRange_Heigh_Max", s.boundsRange_Heigh_Max);
    // The list has a variable length, so the position of the fields after it depends on its
    // elements. They can be reached only by going through the list first.
    v.list("videoSrcTokensAvailableList", s.videoSrcTokensAvailableList);
    v.u8("rotateModeOptions", s.rotateModeOptions, Show::Hex);
    v.u16("rotateDegreeMinOption", s.rotateDegreeMinOption);
    v.u8("mirrorModeOptions", s.mirrorModeOptions, Show::Hex);
    v.u8("maxFrameRateMin", s.maxFrameRateMin);
    v.u8("maxFrameRateMax", s.maxFrameRateMax);
}

template <class V> void describe(V& v, Resolution& s)
{
    v.u16("width", s.width);
    v.u16("height", s.height);
}

template <class V> void describe(V& v, VideoEncConfigOptions& s)
{
    v.u8("encodingOption", s.encodingOption, Show::Hex);
    // Its elements use the describe for Resolution, two 16-bit values each. Three resolutions put
    // six such values between encodingOption and qualityMin.
    v.list("resolutionsAvailableList", s.resolutionsAvailableList);
    v.u8("qualityMin", s.qualityMin);
    v.u8("qualityMax", s.qualityMax);
    v.u8("frameRateMin", s.frameRateMin);
    v.u8("frameRateMax", s.frameRateMax);
    v.u8("encodingIntervalMin", s.encodingIntervalMin);
    v.u8("encodingIntervalMax", s.encodingIntervalMax);
    v.u16("bitrateRangeMin", s.bitrateRangeMin);
    v.u16("bitrateRangeMax", s.bitrateRangeMax);
    v.u8("rateControlTypeOptions", s.rateControlTypeOptions, Show::Hex);
    v.u8("govLengthRangeMin", s.govLengthRangeMin);
    v.u8("govLengthRangeMax", s.govLengthRangeMax);
    v.u8("profileOptions", s.profileOptions, Show::Hex);
    v.u16("targetBitrateRangeMin", s.targetBitrateRangeMin);
    v.u16("targetBitrateRangeMax", s.targetBitrateRangeMax);
    v.list("aspectRatioList", s.aspectRatioList, Show::Hex4);
}

template <class V> void describe(V& v, AudioEncoderOption& s)
{
    // Visited without Show::Hex, unlike the encodingOption of VideoEncConfigOptions.
    v.u8("encodingOption", s.encodingOption);
    v.u16("bitrateRangeMin", s.bitrateRangeMin);
    v.u16("bitrateRangeMax", s.bitrateRangeMax);
    v.list("sampleRateAvailableList", s.sampleRateAvailableList);
}

template <class V> void describe(V& v, Point& s)
{
    v.u16("polygon_x", s.polygon_x);
    v.u16("polygon_y", s.polygon_y);
}

template <class V> void describe(V& v, SetVideoSourceConfig& s)
{
    // Picks the VideoSourceConfig overload by argument type, so this is not recursion.
    describe(v, s.config);
    v.u8("extra1", s.extra1);
    v.u8("extra2", s.extra2);
    v.u8("extra3", s.extra3);
}

template <class V> void describe(V& v, SetAudioSourceConfig& s)
{
    // Resolves to the AudioSourceConfig overload, which ends with useCount; extra1 follows it.
    describe(v, s.config);
    v.u8("extra1", s.extra1);
}

// 0x0487 request, unlike the 0x8407 element: name before token, and a byte of
// its own at the end.
template <class V> void describe(V& v, SetAudioEncoderConfig& s)
{
    v.string("name", s.name);
    v.string("token", s.token);
    v.u8("useCount", s.useCount);
    v.u8("encoding", s.encoding);
    v.u16("bitrate", s.bitrate);
    v.u16("sampleRate", s.sampleRate);
    v.u8("extra1", s.extra1);
}

// Bodies by command code ----------------------------------------------------

inline constexpr const char* kProfilesSizeMessage
    = "VideoEncoder Configuration RateControl TargetBitrateLimit List Size = %u Not Equl To Profiles List Size!!!\n";
// The text has a single %u, so whoever formats it must supply exactly one unsigned value. By its
// wording that is the size of the extension list, not of the configuration list.
inline constexpr const char* kVideoSrcConfigsSizeMessage
    = "Max Frame Rate Configuration List Size = %u Not Equal To Configuration List Size!!\n";
inline constexpr const char* kVideoEncConfigsSizeMessage
    = "Configuration Extend2 List Size = %u Not Equal To Configuration List Size!!\n";

// The body of `code` within family 0x04; false when the family has no such
// command.
template <class V> bool visitMediaBody(V& v, Media& s, std::uint16_t code)
{
    // In the pairs handled here, a reply code is its request code with the top bit set: 0x0404 |
    // 0x8000 = 0x8404. The set and command requests from 0x0480 up have no reply case, so 0x8484,
    // for example, reaches the default.
    switch (code) {
    case 0x0400: // getProfiles
        // True with no visitor call means a known command with an empty body. The result tells
        // whether the code is known, not whether the visitor succeeded.
        return true;
    case 0x8400:
        v.list("profileList", s.profiles.list);
        // Must follow the list call: it takes the same list, whose elements have to be in place
        // before extension values can be matched to them.
        v.listExtension("extensionFlag", s.profiles.extensionFlag, s.profiles.list, kProfilesSizeMessage);
        return true;
    case 0x0401: // getVideoSrc
        return true;
    case 0x8401:
        v.list("videoSourceList", s.videoSources);
        return true;
    case 0x0402: // getVideoSrcConfig
        return true;
    case 0x8402:
        v.list("videoSrcConfigList", s.videoSrcConfigs.list);
        // Takes the list of video source configs again, this time for maxFrameRate.
        v.listExtension(
            "extensionFlag", s.videoSrcConfigs.extensionFlag, s.videoSrcConfigs.list, kVideoSrcConfigsSizeMessage);
        return true;
    case 0x0403: // getGuaranteedEncs
        v.string("selector", s.guaranteedEncs.selector);
        return true;
    case 0x8403:
        // Request and reply have no field in common, so both bodies are written out here instead
        // of in a shared describe.
        v.u8("TotallNum", s.guaranteedEncs.TotallNum);
        v.u8("JPEGNum", s.guaranteedEncs.JPEGNum);
        v.u8("H264Num", s.guaranteedEncs.H264Num);
        v.u8("MPEG4Num", s.guaranteedEncs.MPEG4Num);
        v.u8("MPEG2Num", s.guaranteedEncs.MPEG2Num);
        return true;
    case 0x0404: // getVideoEncConfig
        return true;
    case 0x8404:
        v.list("videoEncConfigList", s.videoEncConfigs.list);
        // Handles two values per element, targetBitrateLimit and aspectRatio, where the other two
        // extensions have one.
        v.listExtension(
            "extensionFlag", s.videoEncConfigs.extensionFlag, s.videoEncConfigs.list, kVideoEncConfigsSizeMessage);
        return true;
    case 0x0405: // getAudioSources
        return true;
    case 0x8405:
        v.list("audioSourceList", s.audioSources);
        return true;
    case 0x0406: // getAudioSourceConfig
        return true;
    case 0x8406:
        v.list("audioSrcConfigList", s.audioSrcConfigs);
        return true;
    case 0x0407: // getAudioEncConfig
        return true;
    case 0x8407:
        v.list("audioEncConfigList", s.audioEncConfigs);
        return true;
    case 0x0408: // getVideoSrcConfigOptions
        v.string("selector1", s.videoSrcConfigOptions.selector1);
        v.string("selector2", s.videoSrcConfigOptions.selector2);
        return true;
    case 0x8408:
        describe(v, s.videoSrcConfigOptions);
        return true;
    case 0x0409: // getVideoEncConfigOptions
        v.string("selector1", s.videoEncConfigOptions.selector1);
        v.string("selector2", s.videoEncConfigOptions.selector2);
        return true;
    case 0x8409:
        describe(v, s.videoEncConfigOptions);
        return true;
    case 0x040A: // getAudioSrcConfigOptions
        v.string("selector1", s.audioSrcConfigOptions.selector1);
        v.string("selector2", s.audioSrcConfigOptions.selector2);
        return true;
    case 0x840A:
        // The reply consists of this list alone, so AudioSrcConfigOptions needs no describe of its
        // own.
        v.list("audioSrcTokensAvailableList", s.audioSrcConfigOptions.audioSrcTokensAvailableList);
        return true;
    case 0x040B: // getAudioEncConfigOptions
        v.string("selector1", s.audioEncConfigOptions.selector1);
        v.string("selector2", s.audioEncConfigOptions.selector2);
        return true;
    case 0x840B:
        v.list("audioEncOptionList", s.audioEncConfigOptions.list);
        return true;
    case 0x0440: // getVideoOSDConfig
        v.string("selector", s.videoOsd.selector);
        return true;
    case 0x8440: // the display, without the selector
        describe(v, s.videoOsd.osd);
        return true;
    case 0x04C0: // setVideoOSDConfig: the 0x0440 selector, then the display
        // The selector is the same member that 0x0440 uses. To write the display settings to
        // another target, change it before visiting this request.
        v.string("selector", s.videoOsd.selector);
        describe(v, s.videoOsd.osd);
        return true;
    case 0x0441: // getVideoPrivateArea
        v.string("selector", s.privateArea.selector);
        return true;
    case 0x8441: // the area, without the selector
        v.list("polygon", s.privateArea.polygon);
        v.u8("privateAreaEnable", s.privateArea.privateAreaEnable);
        return true;
    case 0x04C1: // setVideoPrivateArea: the 0x0441 selector, then the area
        v.string("selector", s.privateArea.selector);
        // The polygon and the enable byte repeat the 0x8441 body; keep the two cases in step when
        // the layout changes.
        v.list("polygon", s.privateArea.polygon);
        v.u8("privateAreaEnable", s.privateArea.privateAreaEnable);
        return true;
    case 0x0480: // media command A
        v.string("selector", s.commandA.selector);
        return true;
    case 0x0482: // setVideoSrcConfig
        describe(v, s.setVideoSrcConfig);
        return true;
    case 0x0484: // setVideoEncConfig
        // Calls the named function, not describe: describe would pick the reply element's layout
        // and leave out the last four fields.
        describeSetVideoEncoder(v, s.setVideoEncConfig);
        return true;
    case 0x0486: // setAudioSourceConfig
        describe(v, s.setAudioSrcConfig);
        return true;
    case 0x0487: // setAudioEncConfig
        describe(v, s.setAudioEncConfig);
        return true;
    case 0x04C2: // media command B
        v.string("string1", s.commandB.string1);
        v.u8("byte1", s.commandB.byte1);
        return true;
    default:
        // Returns before any visitor call, so an unknown code leaves both the visitor and the
        // Media state untouched.
        return false;
    }
}

} // namespace rc
