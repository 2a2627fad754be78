#include "rc/ReplyDump.h"

#include "platform/Diagnostics.h"
#include "rc/CommandBodies.h"
#include "rc/DumpPrinter.h"

namespace {

// Prints the dump of the body that `layout` describes under the header
// "=== Cmd=<code>: <title> ===".
void dump(TxRC* record, unsigned short code, const char* title, std::uint16_t layout, rc::DumpStyle style = {})
{
    rc::DumpPrinter measure = rc::DumpPrinter::measuring();
    rc::visitBody(measure, *record, layout);
    rc::DumpPrinter printer(style, measure.column());
    ite::Diagnostics::print("=== Cmd=0x%04x: %s ===\n\n", code, title);
    rc::visitBody(printer, *record, layout);
    ite::Diagnostics::print("=== Cmd=0x%04x: %s ===\n\n", code, title);
}

// Styles for the dumps that differ from the default DumpStyle. This one is used by the device
// information and hostname handlers.
constexpr rc::DumpStyle kDotted { .joiner = '.' };
// Used by the transmission parameter capabilities handler alone.
constexpr rc::DumpStyle kTrailingSpace { .trailingSpace = true };

} // namespace

void User_getGeneralReply(TxRC*, unsigned short code)
{
    ite::Diagnostics::print("[RC] cmd 0x%04x OK!\n", code);
}

void User_getTransmissionParameterCapabilitiesReply(TxRC* record, unsigned short code)
{
    // __func__ is the handler's own name, so renaming a handler that passes it also changes its
    // printed header and footer.
    dump(record, code, __func__, 0x8001, kTrailingSpace);
}

void User_getTransmissionParameterReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8002);
}

void User_getHwRegisterValuesReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8003);
}

void User_getAdvanceOptionsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8004);
}

void User_getTPSInfoReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8005);
}

void User_getSiPsiTableReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8010);
}

void User_getNitLocationReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8011);
}

void User_getSdtServiceReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8012);
}

void User_getEITInfoReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8013);
}

void User_getDeviceCapabilityReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8100);
}

void User_getDeviceInformationReply(TxRC* record, unsigned short code)
{
    // The dotted style has to be passed explicitly, since leaving out the last argument selects
    // the default one.
    dump(record, code, __func__, 0x8101, kDotted);
}

void User_getHostnameReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8102, kDotted);
}

void User_getSystemDateAndTimeReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8103);
}

void User_getSystemLogReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8104);
}

void User_getOSDInfoReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8105);
}

// The title is a literal here, so unlike the other dumps it does not follow the function's name.
void User_systemRebootReply(TxRC* record, unsigned short code)
{
    // The one header that has never carried the "Reply" of its name.
    dump(record, code, "User_systemReboot", 0x8180);
}

void User_upgradeSystemFirmwareReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8186);
}

void User_getDigitalInputsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8200);
}

void User_getRelayOutputsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8201);
}

void User_getStatusReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8301);
}

void User_getOptionsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8302);
}

void User_getUserDefinedSettingsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x837F);
}

void User_getProfilesReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8400);
}

void User_getVideoSrcReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8401);
}

void User_getVideoSrcConfigReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8402);
}

void User_getGuaranteedEncsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8403);
}

void User_getVideoEncConfigReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8404);
}

void User_getAudioSourcesReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8405);
}

void User_getAudioSourceConfigReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8406);
}

void User_getAudioEncConfigReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8407);
}

void User_getVideoSrcConfigOptionsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8408);
}

void User_getVideoEncConfigOptionsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8409);
}

void User_getAudioSrcConfigOptionsReply(TxRC* record, unsigned short code)
{
    // Layout codes count in hexadecimal: 0x8409 is followed by 0x840A, not 0x8410.
    dump(record, code, __func__, 0x840A);
}

void User_getAudioEncConfigOptionsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x840B);
}

void User_getVideoOSDConfigReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8440);
}

void User_getVideoPrivateAreaReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8441);
}

void User_getPTZConfigReply(TxRC* record, unsigned short code)
{
    // In visitPtzBody this layout gives the configuration list first and then its extension, which
    // is checked against that list and so has to follow it.
    dump(record, code, __func__, 0x8500);
}

void User_getPTZStatusReply(TxRC* record, unsigned short code)
{
    // The 0x8501 body starts at the pan position. The selector kept in the same section belongs to
    // request 0x0501 and is not part of this dump.
    dump(record, code, __func__, 0x8501);
}

void User_getPresetsReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8502);
}

void User_setPresetReply(TxRC* record, unsigned short code)
{
    // The layout covers the returned token only; the three strings of the section are the body of
    // request 0x0582.
    dump(record, code, __func__, 0x8582);
}

void User_getSupportedRulesReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8600);
}

void User_getRulesReply(TxRC* record, unsigned short code)
{
    dump(record, code, __func__, 0x8601);
}

void User_getMetadataSettingsReply(TxRC* record, unsigned short code)
{
    // The reply code has its top four bits set, not just bit 15: in2outID turns request 0xE001,
    // which lies above 0xE000, into 0xF001, whereas 0x0501 becomes 0x8501. In visitMetadataBody
    // this layout shares its case with request 0xE081, so a field added to the settings
    // description changes both that request and this dump.
    dump(record, code, __func__, 0xF001);
}
