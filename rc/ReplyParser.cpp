/*
 * Turns one received reply into field values in the device's record and then triggers the dump for
 * its code. parseRC first bounds all reading by the smaller of the claimed and the received
 * length, then reads the two envelope strings, and only then looks at the code. A code found in
 * the sorted table has its body visited by a FieldReader that starts where the strings ended.
 * General replies are only acknowledged, and other codes are refused.
 */
#include "rc/ReplyParser.h"

#include <algorithm>
#include <array>

#include "rc/CommandBodies.h"
#include "rc/FieldCodec.h"
#include "rc/FieldReader.h"
#include "rc/RcErrors.h"
#include "rc/ReplyDump.h"
#include "rc/TxDevice.h"

namespace {

// Length field, code and return code.
constexpr unsigned int kSecurityOffset = 7;
// The seven bytes before the strings plus the checksum byte at the end. It also keeps size - 1
// from wrapping below zero.
constexpr unsigned int kMinReplySize = 8;

struct ReplyHandler {
    std::uint16_t code;
    // For 0x8002 it is 17: seven envelope bytes and ten bytes of fixed fields, so 18 with the
    // checksum is the smallest size that passes. The two envelope strings are not counted, so
    // passing does not prove the body complete.
    unsigned int minimum; // the size must exceed it; 0: no check of its own
    // Null for a reply that is parsed without being dumped, as 0x8000 and 0x8300 are.
    void (*dump)(TxRC*, unsigned short);
};

// Every reply with a body, in ascending code order.
constexpr std::array<ReplyHandler, 45> kHandlers = { {
    { 0x8000, 0, nullptr },
    { 0x8001, 22, User_getTransmissionParameterCapabilitiesReply },
    { 0x8002, 17, User_getTransmissionParameterReply },
    { 0x8003, 17, User_getHwRegisterValuesReply },
    { 0x8004, 15, User_getAdvanceOptionsReply },
    { 0x8005, 14, User_getTPSInfoReply },
    { 0x8010, 46, User_getSiPsiTableReply },
    { 0x8011, 15, User_getNitLocationReply },
    { 0x8012, 12, User_getSdtServiceReply },
    { 0x8013, 0, User_getEITInfoReply },
    { 0x8100, 0, User_getDeviceCapabilityReply },
    { 0x8101, 0, User_getDeviceInformationReply },
    { 0x8102, 0, User_getHostnameReply },
    { 0x8103, 20, User_getSystemDateAndTimeReply },
    { 0x8104, 0, User_getSystemLogReply },
    { 0x8105, 21, User_getOSDInfoReply },
    { 0x8180, 0, User_systemRebootReply },
    { 0x8186, 0, User_upgradeSystemFirmwareReply },
    { 0x8200, 8, User_getDigitalInputsReply },
    { 0x8201, 8, User_getRelayOutputsReply },
    { 0x8300, 107, nullptr },
    { 0x8301, 12, User_getStatusReply },
    { 0x8302, 184, User_getOptionsReply },
    { 0x837F, 0, User_getUserDefinedSettingsReply },
    { 0x8400, 15, User_getProfilesReply },
    { 0x8401, 8, User_getVideoSrcReply },
    { 0x8402, 8, User_getVideoSrcConfigReply },
    { 0x8403, 12, User_getGuaranteedEncsReply },
    { 0x8404, 9, User_getVideoEncConfigReply },
    { 0x8405, 8, User_getAudioSourcesReply },
    { 0x8406, 8, User_getAudioSourceConfigReply },
    { 0x8407, 8, User_getAudioEncConfigReply },
    { 0x8408, 30, User_getVideoSrcConfigOptionsReply },
    { 0x8409, 0, User_getVideoEncConfigOptionsReply },
    { 0x840A, 8, User_getAudioSrcConfigOptionsReply },
    { 0x840B, 8, User_getAudioEncConfigOptionsReply },
    { 0x8440, 21, User_getVideoOSDConfigReply },
    { 0x8441, 9, User_getVideoPrivateAreaReply },
    { 0x8500, 8, User_getPTZConfigReply },
    { 0x8501, 22, User_getPTZStatusReply },
    { 0x8502, 8, User_getPresetsReply },
    { 0x8582, 0, User_setPresetReply },
    { 0x8600, 8, User_getSupportedRulesReply },
    { 0x8601, 9, User_getRulesReply },
    { 0xF001, 13, User_getMetadataSettingsReply },
} };

const ReplyHandler* handlerOf(std::uint16_t code)
{
    // The binary search relies on the ascending order of the table; an entry out of place could be
    // missed.
    const auto it = std::lower_bound(
        kHandlers.begin(), kHandlers.end(), code, [](const ReplyHandler& h, std::uint16_t c) { return h.code < c; });
    // lower_bound gives the first code not below the one sought: 0x8006 lands on 0x8010, so the
    // equality test is needed to turn a near hit into null.
    return it != kHandlers.end() && it->code == code ? &*it : nullptr;
}

} // namespace

std::uint32_t parseRC(ite::TxDevice* device, unsigned short code, const unsigned char* data, unsigned int size)
{
    if (size < kMinReplySize)
        return rc::kErrReplyTooShort;
    // Every read stops at the length field, which leaves the checksum byte
    // out; a length field that claims more than was received is held to the
    // bytes that are there.
    unsigned int length = 0;
    Cmd_CheckByteIndexRead(data, 0, &length);
    // With 20 bytes received and a claim of 100, length becomes 19.
    length = std::min(length, size - 1);

    unsigned int position = kSecurityOffset;
    Security& security = device->rc_security();
    // Both reads move position on, so it ends at the first byte of the body.
    Cmd_StringRead(data, length, &position, &security.userName);
    Cmd_StringRead(data, length, &position, &security.password);
    device->rc_checkSecurity(security);

    // Metadata stream messages stop here, with the strings read but no body visited and no dump.
    if (code == rc::kMetadataStreamMessage)
        return rc::kOk;
    if (const ReplyHandler* handler = handlerOf(code)) {
        if (size <= handler->minimum)
            return rc::kErrReplyTooShort;
        rc::FieldReader reader(data, length, position, rc::Direction::Reply);
        rc::visitBody(reader, *device, code);
        // The dump receives the device and the code but not the bytes, so it has to follow the
        // visit that fills the record.
        if (handler->dump != nullptr)
            handler->dump(device, code);
        return rc::kOk;
    }
    if (rc::isGeneralReply(code)) {
        User_getGeneralReply(device, code);
        return rc::kOk;
    }
    return rc::kErrCmdNotSupported;
}
