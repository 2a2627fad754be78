/*
 * Applies requests to a transmitter's record and builds reply bodies from it. A request is decoded
 * into a copy of the record, checked and completed by effects, and the copy replaces the record
 * only on success. The clock, the register values and the OSD of each video source live outside
 * the record and change directly, so their cases do so only as the last step that can fail.
 * Replies depend on what the request left in the record, such as a selector, so take has to come
 * before replyBody. There is no locking here; the owner serialises the calls.
 */
#include "sim/TransmitterState.h"

#include "rc/CommandBodies.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "sim/CameraDefaults.h"
#include "sim/ChannelTable.h"
#include "sim/RcReturnCodes.h"
#include "sim/RequestReader.h"

namespace ite::sim {

namespace {

// The element of a list whose token is `token`; null when none is.
template <class T> T* byToken(rc::RcList<T>& list, const RCString& token)
{
    // The first match wins, and the pointer is good only while the list keeps its elements in
    // place.
    for (T& element : list) {
        if (element.token == token)
            return &element;
    }
    return nullptr;
}

// Puts value in place of the element with its token.
template <class T> uint8_t replaceByToken(rc::RcList<T>& list, const T& value)
{
    // The list never grows here: an unknown token is refused, not added.
    T* element = byToken(list, value.token);
    if (!element)
        return rcResult::kRejected;
    *element = value;
    return rcResult::kOk;
}

bool within(unsigned value, unsigned low, unsigned high)
{
    return value >= low && value <= high;
}

} // namespace

TransmitterState::TransmitterState(uint16_t transmitterId)
    : rc_(cameraDefaults(transmitterId))
{
    // Each video source starts with its own copy of the system OSD, so changing one later leaves
    // the others alone.
    for (const auto& config : rc_.media.videoSrcConfigs.list)
        videoOsd_[std::string(config.token.view())] = rc_.system.osd;
}

TransmitterState::Outcome TransmitterState::take(const std::vector<uint8_t>& command, const RcEnvelope& envelope)
{
    Outcome outcome;
    // All decoding and checking works on this copy; returning early drops it and leaves rc_
    // untouched.
    TxRC next = rc_;
    RequestReader reader(command.data(), envelope.length, envelope.bodyOffset);
    if (!rc::visitBody(reader, next, envelope.code)) {
        outcome.returnCode = rcResult::kUnknownCommand;
        return outcome;
    }
    // The fields read so far may already be in next, but a request that does not read completely
    // is not applied.
    if (!reader.complete()) {
        outcome.returnCode = rcResult::kMalformed;
        return outcome;
    }
    // Only the first flag matters to effects, and a request without flags counts as 0.
    const uint8_t flag = reader.flags().empty() ? 0 : reader.flags().front();
    outcome.returnCode = effects(envelope.code, next, flag, outcome);
    // A channel may have been found before the request was refused, so it is cleared on failure
    // and the transmitter stays where it is.
    if (outcome.returnCode == rcResult::kOk)
        rc_ = std::move(next);
    else
        outcome.channel.reset();
    return outcome;
}

// Completes what decoding alone cannot do: checks against the rest of the record, copies into the
// lists, and values kept outside the record. next already holds the request's fields, while rc_ is
// still the state before it.
uint8_t TransmitterState::effects(uint16_t code, TxRC& next, uint8_t requestFlag, Outcome& outcome)
{
    switch (code) {
    case 0x0082: { // a new frequency: one of the channel table, within the capabilities
        // The limits come from the record before the request. A frequency must pass both tests:
        // one inside the limits but absent from the channel table is refused.
        const auto& capabilities = rc_.transmission.capabilities;
        const uint32_t frequency = next.transmission.parameters.frequency;
        outcome.channel = channels::indexOf(frequency);
        if (!outcome.channel || !within(frequency, capabilities.frequencyMin, capabilities.frequencyMax))
            return rcResult::kRejected;
        next.transmission.parameters.channelNum = static_cast<uint8_t>(*outcome.channel);
        return rcResult::kOk;
    }
    case 0x0003:
        // The values go into the record so that the reply, written from the record, carries them.
        readRegisters(next.transmission.hwRegisters);
        return rcResult::kOk;
    case 0x0083:
        writeRegisters(next.transmission.hwRegisters);
        return rcResult::kOk;
    case 0x0183: // the clock runs on from what was set; a millisecond only in a tail that was sent
        // A refused date leaves the clock's offset as it was, matching the dropped copy.
        return clock_.set(next.system.dateTime, requestFlag == 1) ? rcResult::kOk : rcResult::kRejected;
    case 0x0440:
        // Only checks that the source exists; replyBody later looks up its OSD by the selector
        // this request leaves in the record.
        return videoOsd_.count(next.media.videoOsd.selector.view()) ? rcResult::kOk : rcResult::kRejected;
    case 0x04C0: {
        const auto osd = videoOsd_.find(next.media.videoOsd.selector.view());
        if (osd == videoOsd_.end())
            return rcResult::kRejected;
        // Stored per source, because the record has room for just the OSD last named in a request.
        osd->second = next.media.videoOsd.osd;
        return rcResult::kOk;
    }
    case 0x0482:
        return setVideoSource(next);
    case 0x0484:
        return setVideoEncoder(next);
    case 0x0486:
        return replaceByToken(next.media.audioSrcConfigs, next.media.setAudioSrcConfig.config);
    case 0x0487: {
        const auto& set = next.media.setAudioEncConfig;
        // Built field by field because the request has a different type from the list's elements.
        return replaceByToken(next.media.audioEncConfigs,
            rc::AudioEncoderConfig { set.token, set.name, set.useCount, set.encoding, set.bitrate, set.sampleRate });
    }
    case 0x0281:
        return replaceByToken(next.io.relayOutputs, next.io.relayOutputSettings);
    case 0x0582:
        return setPreset(next);
    case 0x0680: // rule commands A and B: a rule of a type the rule engine knows
    case 0x0681:
        return rc::isRuleType(next.rules.command.rule.type) ? rcResult::kOk : rcResult::kRejected;
    default: // the request's own fields are all it changes
        return rcResult::kOk;
    }
}

uint8_t TransmitterState::setVideoEncoder(TxRC& next) const
{
    auto& media = next.media;
    const auto& set = media.setVideoEncConfig;
    const auto& options = media.videoEncConfigOptions;
    auto* config = byToken(media.videoEncConfigs.list, set.token);
    bool resolution = false;
    // Width and height must match the same entry: with 1920x1080 and 1280x720 on offer, 1920x720
    // is refused.
    for (const auto& available : options.resolutionsAvailableList)
        resolution = resolution || (available.width == set.width && available.height == set.height);
    // Every check comes before the first write, and both ends of each range are allowed.
    if (!config || !resolution || !within(set.frameRateLimit, options.frameRateMin, options.frameRateMax)
        || !within(set.bitrateLimit, options.bitrateRangeMin, options.bitrateRangeMax)
        || !within(set.quality, options.qualityMin, options.qualityMax))
        return rcResult::kRejected;
    *config = set;
    config->extra1 = config->extra2 = 0; // no reply carries them
    // The profiles that use the encoder show it as it is now.
    for (auto& profile : media.profiles.list) {
        // Several profiles may share an encoder, so the loop goes on after a match.
        if (!(profile.videoEncToken == set.token))
            continue;
        profile.videoEncName = set.name;
        profile.videoEncUseCount = set.useCount;
        profile.videoEncEncodingMode = set.encoding;
        profile.videoEncResolutionWidth = set.width;
        profile.videoEncResolutionHeight = set.height;
        profile.videoEncQuality = set.quality;
        profile.videoEncRateControlFrameRateLimit = set.frameRateLimit;
        profile.videoEncRateControlEncodingInterval = set.encodingInterval;
        profile.videoEncRateControlBitrateLimit = set.bitrateLimit;
        profile.videoEncRateControlType = set.rateControlType;
        profile.videoEncGovLength = set.govLength;
        profile.videoEncProfile = set.profile;
        profile.videoEncConfigRateControlTargetBitrateLimit = set.targetBitrateLimit;
    }
    return rcResult::kOk;
}

uint8_t TransmitterState::setVideoSource(TxRC& next) const
{
    auto& media = next.media;
    const auto& set = media.setVideoSrcConfig.config;
    auto* config = byToken(media.videoSrcConfigs.list, set.token);
    if (!config)
        return rcResult::kRejected;
    // Saved first, since the assignment below overwrites the whole element, and put back
    // afterwards.
    const uint8_t maxFrameRate = config->maxFrameRate; // not in the request
    *config = set;
    config->maxFrameRate = maxFrameRate;
    // Profiles hold their own copy of the source's settings, which would go stale without this.
    for (auto& profile : media.profiles.list) {
        if (!(profile.videoSrcToken == set.token))
            continue;
        profile.videoSrcName = set.name;
        profile.videoSrcSourceToken = set.srcToken;
        profile.videoSrcUseCount = set.useCount;
        profile.videoSrcBounds_x = set.bounds_x;
        profile.videoSrcBounds_y = set.bounds_y;
        profile.videoSrcBoundsWidth = set.boundsWidth;
        profile.videoSrcBoundsHeight = set.boundsHeight;
        profile.videoSrcRotateMode = set.rotateMode;
        profile.videoSrcRotateDegree = set.rotateDegree;
        profile.videoSrcMirrorMode = set.mirrorMode;
    }
    return rcResult::kOk;
}

// The three strings are taken as the profile, the preset's name and its
// token; an empty or unknown token makes a new preset, a known one is renamed.
uint8_t TransmitterState::setPreset(TxRC& next) const
{
    auto& ptz = next.ptz;
    const auto& set = ptz.setPreset;
    if (!byToken(next.media.profiles.list, set.string1) || set.string2.length() == 0)
        return rcResult::kRejected;
    rc::Preset* preset = nullptr;
    for (auto& candidate : ptz.presets.list) {
        // The length test keeps an empty token from matching a stored preset whose token is empty
        // too.
        if (set.string3.length() != 0 && candidate.presetToken == set.string3)
            preset = &candidate;
    }
    if (!preset) {
        constexpr std::size_t kMaxPresets = 255; // the most a list count can say
        const std::size_t n = ptz.presets.list.size();
        // The list's size is passed as a uint8_t, so a 256th preset would wrap to 0. Renaming
        // still works when the list is full.
        if (n == kMaxPresets)
            return rcResult::kRejected;
        rc::RcList<rc::Preset> grown;
        // A longer list is made and the old elements copied over, then moved into place. With two
        // presets stored, the new one lands at index 2 with the token preset_3.
        grown.reset(static_cast<uint8_t>(n + 1));
        for (std::size_t i = 0; i < n; ++i)
            grown[i] = ptz.presets.list[i];
        grown[n].presetToken = RCString("preset_" + std::to_string(n + 1));
        ptz.presets.list = std::move(grown);
        // Taken only after the move, so it points into the list that the record now owns.
        preset = &ptz.presets.list[n];
    }
    preset->presetName = set.string2;
    // Gives the requester the token in use, which for a new preset is the generated one and not
    // what was sent.
    ptz.setPreset.presetToken = preset->presetToken;
    return rcResult::kOk;
}

void TransmitterState::readRegisters(rc::HwRegisters& registers) const
{
    for (std::size_t i = 0; i < registers.registerValues.size(); ++i) {
        // Registers nobody has written read as 0. Each value has the next address: three values
        // from 0x10 cover 0x10, 0x11 and 0x12.
        const auto value = registers_.find({ registers.registerSelector, registers.registerAddress + uint32_t(i) });
        registers.registerValues[i] = value == registers_.end() ? 0 : value->second;
    }
}

void TransmitterState::writeRegisters(const rc::HwRegisters& registers)
{
    // Written values stay until overwritten and are kept per selector, so the same address under
    // two selectors is two registers.
    for (std::size_t i = 0; i < registers.registerValues.size(); ++i)
        registers_[{ registers.registerSelector, registers.registerAddress + uint32_t(i) }]
            = registers.registerValues[i];
}

bool TransmitterState::replyBody(uint16_t replyCode, int channel, std::vector<uint8_t>& body)
{
    switch (replyCode) {
    case 0x8002: // where the transmitter is now
        // The record may already hold a frequency the transmitter has yet to move to, so the
        // current channel overwrites it before the reply is written.
        rc_.transmission.parameters.frequency = channels::frequencyKHz(channel);
        rc_.transmission.parameters.channelNum = static_cast<uint8_t>(channel);
        break;
    case 0x8103:
        clock_.fill(rc_.system.dateTime);
        break;
    case 0x8440: {
        const auto osd = videoOsd_.find(rc_.media.videoOsd.selector.view());
        // With an unknown selector the OSD already in the record stays and is what gets written.
        if (osd != videoOsd_.end())
            rc_.media.videoOsd.osd = osd->second;
        break;
    }
    default:
        break;
    }
    // The first pass only measures, so that body has its full size before the writer fills it.
    // Both passes must use the same direction, code and record, or the size would not fit what is
    // written.
    rc::FieldSizer sizer(rc::Direction::Reply);
    // A code without a body layout returns false and leaves body as the caller passed it.
    if (!rc::visitBody(sizer, rc_, replyCode))
        return false;
    body.assign(sizer.size(), 0);
    unsigned int position = 0;
    rc::FieldWriter writer(body.data(), &position, rc::Direction::Reply);
    rc::visitBody(writer, rc_, replyCode);
    return true;
}

} // namespace ite::sim
