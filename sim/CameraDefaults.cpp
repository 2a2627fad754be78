/*
 * Fills a TxRC one area at a time, each helper writing its own part from the transmitter id, the
 * channel table or the stream rows. The parts refer to each other by token strings such as
 * "VideoSource_1" and "vsc_1", so renaming one means renaming it in the other helpers too. Some
 * values are taken over from parts filled earlier, which makes the order of calls in
 * cameraDefaults() matter.
 */
#include "sim/CameraDefaults.h"

#include <algorithm>
#include <string>

#include "sim/ChannelTable.h"

namespace ite::sim {

namespace {

RCString text(const std::string& s)
{
    return RCString(s);
}

// One row yields a video source configuration, an encoder configuration and a profile; the number
// becomes the suffix of their names and tokens.
struct Stream {
    const char* number;
    uint16_t width;
    uint16_t height;
    uint16_t bitrate; // kbit/s
    uint16_t targetBitrate; // kbit/s
};

// The first row must stay the largest picture: videoConfigs() takes the sensor size from it and
// options() the upper limits, so a larger row further down would lie outside the advertised range.
constexpr Stream kStreams[] = { { "1", 1280, 720, 4000, 3500 }, { "2", 640, 360, 1000, 800 } };
constexpr uint8_t kFrameRate = 30;
constexpr uint8_t kH264 = 2;
// The width part sits in the high byte and the height part in the low byte: 0x10 and 0x09 are 16
// and 9.
constexpr uint16_t kAspect16by9 = 0x1009;
constexpr uint16_t kAspect4by3 = 0x0403;

// The id is written to the cell id of the parameters, to the first TPS field and to TSID, so the
// three agree; it also ends the service name, as in "Camera 7".
void transmission(rc::TransmissionTables& t, uint16_t id)
{
    auto& c = t.capabilities;
    c.bandwidthOptions = 0x07;
    // Taking the first and last entries as minimum and maximum relies on the channel table being
    // in ascending order.
    c.frequencyMin = channels::kFrequencyKHz.front();
    c.frequencyMax = channels::kFrequencyKHz.back();
    c.constellationOptions = 0x07;
    c.FFTOptions = 0x03;
    c.codeRateOptions = 0x1F;
    c.guardInterval = 0x0F;
    c.attenuationMax = 30;
    c.extensionFlag = 1;
    c.attenuationMin_signed = -10;
    c.attenuationMax_signed = 10;
    c.TPSCellIDMax = 0xFFFF;
    // The highest channel index, not the count: 16 channels give 15.
    c.channelNumMax = static_cast<uint8_t>(channels::kFrequencyKHz.size() - 1);

    auto& p = t.parameters;
    // Whole megahertz here, while the channel table uses kHz: 6000 / 1000 = 6.
    p.bandwidth = channels::kBandwidthKHz / 1000;
    p.constellation = 2;
    p.FFT = 1;
    p.codeRate = 2;
    p.extensionFlag = 1;
    p.TPSCellID = id;

    t.advanceOptions.PTS_PCR_delayTime = 200;
    t.advanceOptions.Rx_LatencyRecoverTimeInterval_hr = 24;
    t.advanceOptions.overFlowNumber = 3;
    t.advanceOptions.overFlowSize = 1024;
    t.advanceOptions.extensionFlag = 1;
    t.advanceOptions.SIPSITableDuration = 100;

    // Filled by position, so the values must follow the field order of the struct.
    t.tps = { id, 2, 2, 1, 2, 0 };

    t.siPsi.ONID = 1;
    t.siPsi.NID = 1;
    t.siPsi.TSID = id;
    const std::string network = "Camera link";
    // std::copy does not check the destination: networkName needs room for at least these 11
    // characters. No terminator is written, and whatever follows them stays as it was.
    std::copy(network.begin(), network.end(), t.siPsi.networkName.begin());
    t.siPsi.extensionFlag = 1;

    t.sdt.serviceID = 1;
    t.sdt.enable = 1;
    t.sdt.LCN = 1;
    t.sdt.serviceName = text("Camera " + std::to_string(id));
    t.sdt.provider = text("Emulated camera");
    t.sdt.extensionFlag = 1;

    t.transportValue.value = 0;
}

// The id makes the device recognisable in several texts: 7 gives serial number "SN7", host name
// "camera-7" and on-screen text "Camera 7". The OSD settings made here are taken over into the
// media part later.
void deviceSystem(rc::DeviceSystem& s, uint16_t id)
{
    s.capability.supportedFeatures = 0x1F;
    s.information.manufactureName = text("Emulated Devices");
    s.information.modelName = text("HD Camera Transmitter");
    s.information.firmwareVersion = text("1.0.0");
    s.information.serialNumber = text("SN" + std::to_string(id));
    s.information.hardwareId = text("HW-1");
    s.hostName.hostName = text("camera-" + std::to_string(id));

    auto& t = s.dateTime;
    t.countryCode = { 'U', 'T', 'C' };
    t.extensionFlag = 1;
    t.timeAdjustmentCriterionMax = 1000;
    t.timeAdjustmentCriterionMin = 10;
    t.timeSyncDuration = 3600;

    s.log.systemLog = text("boot: ok");
    auto& o = s.osd;
    o.dateEnable = 1;
    o.timeEnable = 1;
    o.textEnable = 1;
    o.textPosition = 2;
    o.text = text("Camera " + std::to_string(id));
    s.reboot.rebootMessage = text("rebooting");
    s.firmwareUpgrade.message = text("no upgrade available");
}

void inputsOutputs(rc::InputsOutputs& s)
{
    // The arrays keep the size they already have; tokens count from 1, so the entry at index 0 is
    // "DigitalInput_1".
    for (std::size_t i = 0; i < s.digitalInputs.size(); ++i)
        s.digitalInputs[i].token = text("DigitalInput_" + std::to_string(i + 1));
    for (std::size_t i = 0; i < s.relayOutputs.size(); ++i) {
        // Puts the whole entry back to its default value first, so that only the token differs
        // from it.
        s.relayOutputs[i] = {};
        s.relayOutputs[i].token = text("RelayOutput_" + std::to_string(i + 1));
    }
}

void imaging(rc::Imaging& m)
{
    auto& s = m.settings;
    // Each setting starts at half of the maximum that the options below allow.
    s.brightness = 50;
    s.colorSaturation = 50;
    s.contrast = 50;
    s.sharpness = 50;
    s.extensionFlag = 1;
    auto& o = m.options;
    o.brightnessMax = 100;
    o.colorSaturationMax = 100;
    o.contrastMax = 100;
    o.sharpnessMax = 100;
    m.status.error = {};
}

// Describes one sensor and, for each stream row, a source configuration, an encoder and the
// profile that joins the two. Entry i of each list belongs to row i.
void videoConfigs(rc::Media& m)
{
    m.videoSources.reset(1);
    m.videoSources[0] = { text("VideoSource_1"), kFrameRate, kStreams[0].width, kStreams[0].height };

    // The three lists get one entry per stream row before the loop indexes them.
    m.videoSrcConfigs.list.reset(std::size(kStreams));
    m.videoEncConfigs.list.reset(std::size(kStreams));
    m.profiles.list.reset(std::size(kStreams));
    for (std::size_t i = 0; i < std::size(kStreams); ++i) {
        const Stream& stream = kStreams[i];
        const std::string n = stream.number;

        auto& source = m.videoSrcConfigs.list[i];
        source.name = text("VideoSourceConfig_" + n);
        // Other helpers depend on these spellings: rules() names "vsc_1" literally, so the first
        // row has to keep the number "1".
        source.token = text("vsc_" + n);
        // Both source configurations use the single sensor set up above; they differ in their
        // bounds.
        source.srcToken = text("VideoSource_1");
        source.useCount = 1;
        source.boundsWidth = stream.width;
        source.boundsHeight = stream.height;
        source.maxFrameRate = kFrameRate;

        auto& encoder = m.videoEncConfigs.list[i];
        encoder.name = text("VideoEncoder_" + n);
        encoder.token = text("vec_" + n);
        encoder.useCount = 1;
        encoder.encoding = kH264;
        encoder.width = stream.width;
        encoder.height = stream.height;
        encoder.quality = 5;
        encoder.frameRateLimit = kFrameRate;
        encoder.encodingInterval = 1;
        encoder.bitrateLimit = stream.bitrate;
        encoder.rateControlType = 1;
        // With 30 frames a second, a group of 30 frames lasts one second.
        encoder.govLength = kFrameRate;
        encoder.profile = 1;
        encoder.targetBitrateLimit = stream.targetBitrate;
        encoder.aspectRatio = kAspect16by9;

        // A profile repeats the values of its source and encoder instead of pointing to them. It
        // must therefore be filled after both, and a field added to or changed in either has to be
        // carried over here as well.
        auto& profile = m.profiles.list[i];
        profile.name = text("Profile_" + n);
        profile.token = text("profile_" + n);
        profile.videoSrcName = source.name;
        profile.videoSrcToken = source.token;
        profile.videoSrcSourceToken = source.srcToken;
        profile.videoSrcUseCount = source.useCount;
        profile.videoSrcBoundsWidth = source.boundsWidth;
        profile.videoSrcBoundsHeight = source.boundsHeight;
        profile.videoEncName = encoder.name;
        profile.videoEncToken = encoder.token;
        profile.videoEncUseCount = encoder.useCount;
        profile.videoEncEncodingMode = encoder.encoding;
        profile.videoEncResolutionWidth = encoder.width;
        profile.videoEncResolutionHeight = encoder.height;
        profile.videoEncQuality = encoder.quality;
        profile.videoEncRateControlFrameRateLimit = encoder.frameRateLimit;
        profile.videoEncRateControlEncodingInterval = encoder.encodingInterval;
        profile.videoEncRateControlBitrateLimit = encoder.bitrateLimit;
        profile.videoEncRateControlType = encoder.rateControlType;
        profile.videoEncGovLength = encoder.govLength;
        profile.videoEncProfile = encoder.profile;
        profile.videoEncConfigRateControlTargetBitrateLimit = encoder.targetBitrateLimit;
    }
    m.videoSrcConfigs.extensionFlag = 1;
    m.videoEncConfigs.extensionFlag = 1;
    m.profiles.extensionFlag = 1;
    // Both counts are literals that match the two rows of kStreams, each encoded as H.264; a
    // further row needs them raised by hand.
    m.guaranteedEncs.TotallNum = 2;
    m.guaranteedEncs.H264Num = 2;
}

// States the ranges a client may choose from. They have to enclose the defaults set in
// videoConfigs(): bitrates of 4000 and 1000 lie within 64 to 8000, and a group length of 30 within
// 1 to 60.
void options(rc::Media& m)
{
    auto& s = m.videoSrcConfigOptions;
    s.boundsRange_X_Max = kStreams[0].width;
    s.boundsRange_Y_Max = kStreams[0].height;
    s.boundsRange_Width_Min = 160;
    s.boundsRange_Width_Max = kStreams[0].width;
    s.boundsRange_Height_Min = 90;
    s.boundsRange_Heigh_Max = kStreams[0].height;
    s.videoSrcTokensAvailableList.reset(1);
    // Has to equal the token of the sensor in videoConfigs().
    s.videoSrcTokensAvailableList[0] = text("VideoSource_1");
    s.rotateModeOptions = 0x01;
    s.mirrorModeOptions = 0x01;
    s.maxFrameRateMin = 1;
    s.maxFrameRateMax = kFrameRate;

    auto& e = m.videoEncConfigOptions;
    // A bit mask with one bit for each encoding number: 1 << 2 is 4, so H.264 alone is offered.
    e.encodingOption = 1 << kH264;
    e.resolutionsAvailableList.reset(std::size(kStreams));
    for (std::size_t i = 0; i < std::size(kStreams); ++i)
        e.resolutionsAvailableList[i] = { kStreams[i].width, kStreams[i].height };
    e.qualityMin = 1;
    e.qualityMax = 10;
    e.frameRateMin = 1;
    e.frameRateMax = kFrameRate;
    e.encodingIntervalMin = 1;
    e.encodingIntervalMax = kFrameRate;
    e.bitrateRangeMin = 64;
    e.bitrateRangeMax = 8000;
    e.rateControlTypeOptions = 0x03;
    e.govLengthRangeMin = 1;
    e.govLengthRangeMax = 2 * kFrameRate;
    e.profileOptions = 0x07;
    e.targetBitrateRangeMin = 64;
    e.targetBitrateRangeMax = 8000;
    e.aspectRatioList.reset(2);
    e.aspectRatioList[0] = kAspect16by9;
    e.aspectRatioList[1] = kAspect4by3;
}

void audio(rc::Media& m)
{
    // The sources come first because the option tokens further down are read back from them.
    for (std::size_t i = 0; i < m.audioSources.size(); ++i)
        m.audioSources[i] = { text("AudioSource_" + std::to_string(i + 1)), 1 };
    m.audioSrcConfigs.reset(1);
    m.audioSrcConfigs[0] = { text("AudioSourceConfig_1"), text("asc_1"), text("AudioSource_1"), 1 };
    m.audioEncConfigs.reset(1);
    m.audioEncConfigs[0] = { text("aec_1"), text("AudioEncoder_1"), 1, 0, 64, 8 };
    auto& tokens = m.audioSrcConfigOptions.audioSrcTokensAvailableList;
    // Needs at least as many audio sources as there are token entries, since both are indexed with
    // the same i.
    for (std::size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = m.audioSources[i].token;
    for (std::size_t i = 0; i < m.audioEncConfigOptions.list.size(); ++i) {
        auto& option = m.audioEncConfigOptions.list[i];
        // The entry's own index serves as the encoding number, 0 for the first, rather than a mask
        // as for video.
        option.encodingOption = static_cast<uint8_t>(i);
        option.bitrateRangeMin = 16;
        option.bitrateRangeMax = 64;
        option.sampleRateAvailableList.reset(2);
        option.sampleRateAvailableList[0] = 8;
        option.sampleRateAvailableList[1] = 16;
    }
}

// The configurations already in the list are filled in place, while the presets are replaced by a
// single one. Each configuration names the one video sensor.
void ptz(rc::Ptz& p)
{
    for (std::size_t i = 0; i < p.configs.list.size(); ++i) {
        auto& c = p.configs.list[i];
        c.name = text("PTZConfig_" + std::to_string(i + 1));
        c.token = text("ptz_" + std::to_string(i + 1));
        c.useCount = 1;
        c.defaultTimeout = 5000;
        c.panLimitMax = 360;
        c.tiltLimitMax = 180;
        c.zoomLimitMax = 100;
        c.videoSrcToken = text("VideoSource_1");
    }
    p.configs.extensionFlag = 1;
    p.status.error = {};
    p.presets.list.reset(1);
    p.presets.list[0].presetName = text("Home");
    p.presets.list[0].presetToken = text("preset_1");
}

void rules(rc::RuleEngine& r)
{
    for (auto& rule : r.rules.list) {
        // The type is already set in each rule and is only read here; type 3 gives "Rule_3" and
        // "rule_3".
        const std::string type = std::to_string(rule.type);
        rule.ruleName = text("Rule_" + type);
        rule.ruleToken = text("rule_" + type);
        // The token of the first source configuration made by videoConfigs().
        rule.videoSrcToken = text("vsc_1");
        rule.threshold = 50;
        rule.motionSensitivity = 50;
    }
    r.rules.extensionFlag = 1;
}

} // namespace

// Returns a complete state by value, so each caller starts from its own.
TxRC cameraDefaults(uint16_t transmitterId)
{
    TxRC rc;
    rc.userName = {};
    rc.password = {};
    transmission(rc.transmission, transmitterId);
    deviceSystem(rc.system, transmitterId);
    inputsOutputs(rc.io);
    imaging(rc.imaging);
    videoConfigs(rc.media);
    options(rc.media);
    audio(rc.media);
    // Reads the first source configuration, so videoConfigs() must have filled the list by now.
    rc.media.videoOsd.selector = rc.media.videoSrcConfigs.list[0].token;
    // Takes over the on-screen settings, so deviceSystem() must have run before.
    rc.media.videoOsd.osd = rc.system.osd;
    rc.media.privateArea.selector = rc.media.videoSrcConfigs.list[0].token;
    ptz(rc.ptz);
    rules(rc.rules);
    return rc;
}

} // namespace ite::sim
