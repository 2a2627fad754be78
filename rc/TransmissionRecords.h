/*
 * Holds the values of the transmission commands and spells out, once per section, the order in
 * which they travel. visitTransmissionBody picks the section for a command code and hands its
 * fields to a visitor, which may read, write or print them, so the directions cannot drift apart.
 * Most sections serve a get reply and the matching set request: 0x0002 asks, 0x8002 answers and
 * 0x0082 sets, the last two through the same TransmissionParameters. A reply therefore overwrites
 * values that were prepared for a set but not yet sent.
 */
#pragma once
// Family 0x00 of the TxRC record: transmission parameters and the
// transport-stream tables, with the wire layout of each section and the bodies
// of the family's commands.

#include <array>
#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"
#include "rc/RcList.h"

namespace rc {

// 0x8000 reply, 0x0080 request (transport query A and command A).
struct TransportValue {
    // Travels only in the 0x0080 request; a 0x8000 reply leaves it as it was.
    std::uint8_t selector = 0;
    std::uint16_t value = 0;
};

// 0x8001 reply. Frequencies in kHz.
struct TransmissionCapabilities {
    std::uint8_t bandwidthOptions = 0;
    std::uint32_t frequencyMin = 0;
    std::uint32_t frequencyMax = 0;
    std::uint8_t constellationOptions = 0;
    std::uint8_t FFTOptions = 0;
    std::uint8_t codeRateOptions = 0;
    std::uint8_t guardInterval = 0;
    std::uint8_t attenuationMin = 0;
    std::uint8_t attenuationMax = 0;
    // Goes to v.extension together with the fields below it, so the visitor decides whether they
    // are part of the body. The fields above are visited in either case.
    std::uint8_t extensionFlag = 0;
    // Signed counterpart of attenuationMin: the plain byte covers 0 to 255, this one -128 to 127,
    // so negative values fit only here. Nothing in this record keeps the two in step.
    std::int8_t attenuationMin_signed = 0;
    std::int8_t attenuationMax_signed = 0;
    std::uint16_t TPSCellIDMin = 0;
    std::uint16_t TPSCellIDMax = 0;
    std::uint8_t channelNumMin = 0;
    std::uint8_t channelNumMax = 0;
    std::uint8_t bandwidthStrapping = 0;
    std::uint8_t TVStandard = 0;
    std::uint8_t segmentationMode = 0;
    std::uint8_t oneSeg_Constellation = 0;
    std::uint8_t oneSeg_CodeRate = 0;
};

// 0x8002 reply, 0x0082 request. Frequency in kHz.
struct TransmissionParameters {
    std::uint8_t bandwidth = 0;
    std::uint32_t frequency = 0;
    std::uint8_t constellation = 0;
    std::uint8_t FFT = 0;
    std::uint8_t codeRate = 0;
    std::uint8_t interval = 0;
    std::uint8_t attenuation = 0;
    std::uint8_t extensionFlag = 0;
    // Separate from the unsigned attenuation above; code that changes one has to set the other
    // itself if both are to agree.
    std::int8_t attenuation_signed = 0;
    std::uint16_t TPSCellID = 0;
    std::uint8_t channelNum = 0;
    std::uint8_t bandwidthStrapping = 0;
    std::uint8_t TVStandard = 0;
    std::uint8_t segmentationMode = 0;
    std::uint8_t oneSeg_Constellation = 0;
    std::uint8_t oneSeg_CodeRate = 0;
};

// 0x0003 and 0x0083 requests, 0x8003 reply. The list's count is the wire's
// valueListSize: set it to ask 0x0003 for that many registers.
struct HwRegisters {
    // Selector and address are sent in 0x0003 and 0x0083 but do not come back in 0x8003, so after
    // a reply they still hold whatever was set for the request.
    std::uint8_t registerSelector = 0;
    std::uint32_t registerAddress = 0;
    // Shared by all three commands. Four elements make 0x0003 ask for four registers, whatever the
    // elements contain, and a 0x8003 reply then fills the same list. Set the size again before the
    // next query if the reply may have held a different number.
    RcList<std::uint8_t> registerValues;
};

// 0x8004 reply, 0x0084 request.
struct AdvanceOptions {
    std::uint16_t PTS_PCR_delayTime = 0;
    std::uint16_t Rx_LatencyRecoverTimeInterval_hr = 0;
    std::uint8_t skipNumber = 0;
    std::uint8_t overFlowNumber = 0;
    std::uint16_t overFlowSize = 0;
    std::uint8_t extensionFlag = 0;
    // The hour part sits among the basic fields and this minute part in the extension. They are
    // two independent wire fields, and no carry from 60 minutes to an hour is done here.
    std::uint16_t Rx_LatencyRecoverTimeInterval_min = 0;
    std::uint16_t SIPSITableDuration = 0;
    std::int8_t frameRateAdjustment = 0;
    std::uint8_t repeatPacketMode = 0;
    // The one field of this family whose default is not zero: a record that was never filled sends
    // 1 here.
    std::uint8_t repeatPacketNum = 1;
    std::uint8_t repeatPacketTimeInterval = 0;
    std::uint8_t TS_TableDisable = 0;
};

// 0x8005 reply, 0x0085 request.
struct TpsInfo {
    std::uint16_t cellID = 0;
    std::uint8_t highCodeRate = 0;
    std::uint8_t lowCodeRate = 0;
    std::uint8_t transmissionMode = 0;
    std::uint8_t constellation = 0;
    std::uint8_t interval = 0;
};

// 0x8010 reply, 0x0090 request.
struct SiPsiTable {
    std::uint16_t ONID = 0;
    std::uint16_t NID = 0;
    std::uint16_t TSID = 0;
    // Always 32 bytes, whatever the length of the name. A name that uses all of them leaves no
    // room for a terminating zero, so do not treat the array as a C string.
    std::array<std::uint8_t, 32> networkName {};
    std::uint8_t extensionFlag = 0;
    std::uint32_t privateDataSpecifier = 0;
    std::uint8_t NITVersion = 0;
    std::uint8_t countryID = 0;
    std::uint8_t languageID = 0;
};

// 0x8011 reply, 0x0091 request.
struct NitLocation {
    std::uint16_t latitude = 0;
    std::uint16_t longitude = 0;
    std::uint16_t extentLatitude = 0;
    std::uint16_t extentLongitude = 0;
};

// 0x8012 reply, 0x0092 request.
struct SdtService {
    std::uint16_t serviceID = 0;
    std::uint8_t enable = 0;
    std::uint16_t LCN = 0;
    // This string and the next vary in length, so what follows them has no fixed offset in the
    // body.
    RCString serviceName;
    RCString provider;
    std::uint8_t extensionFlag = 0;
    std::uint8_t IDAssignationMode = 0;
    std::uint8_t ISDBT_RegionID = 0;
    std::uint8_t LISDBT_BroadcasterRegionIDCN = 0;
    std::uint8_t ISDBT_RemoteControlKeyID = 0;
    std::uint16_t ISDBT_ServiceIDDataType_1 = 0;
    std::uint16_t ISDBT_ServiceIDDataType_2 = 0;
    std::uint16_t ISDBT_ServiceIDPartialReception = 0;
};

// One entry of the event list. It has no extension, and its two strings make entries differ in
// size, so an entry can be located only by going through those before it.
struct EitEvent {
    std::uint8_t enable = 0;
    // This and the next two are kept as raw 32-bit values and shown as eight hex digits; no
    // conversion to calendar or clock units takes place here.
    std::uint32_t startDate = 0;
    std::uint32_t startTime = 0;
    std::uint32_t duration = 0;
    RCString eventName;
    RCString eventText;
};

// 0x0013 and 0x0093 requests, 0x8013 reply.
struct EitInfo {
    // Part of both requests but not of the 0x8013 reply, so the events of a reply belong to
    // whatever selector was last sent.
    RCString selector;
    RcList<EitEvent> events;
};

// 0x0081 request (transport command B); meaning not fixed, no reply fills it.
struct TransportCommandB {
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
    RCString string1;
};

// The state of the whole family, one section per subject. Because get and set share a section, a
// caller can fetch it, change one field and send it back with the other fields as the device
// reported them.
struct TransmissionTables {
    TransportValue transportValue;
    TransmissionCapabilities capabilities;
    TransmissionParameters parameters;
    HwRegisters hwRegisters;
    AdvanceOptions advanceOptions;
    TpsInfo tps;
    SiPsiTable siPsi;
    NitLocation nitLocation;
    SdtService sdt;
    EitInfo eit;
    TransportCommandB commandB;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, TransmissionCapabilities& s)
{
    // The order of these calls is the wire layout, so swapping two of them shifts every later
    // field. Counted from the start of the body, frequencyMin is at 1, frequencyMax at 5,
    // constellationOptions at 9 and extensionFlag at 15. Those 15 bytes and the seven of the
    // envelope give the minimum of 22 that the reply parser holds for 0x8001.
    v.u8("bandwidthOptions", s.bandwidthOptions);
    v.u32("frequencyMin", s.frequencyMin);
    v.u32("frequencyMax", s.frequencyMax);
    v.u8("constellationOptions", s.constellationOptions);
    v.u8("FFTOptions", s.FFTOptions);
    v.u8("codeRateOptions", s.codeRateOptions);
    v.u8("guardInterval", s.guardInterval);
    v.u8("attenuationMin", s.attenuationMin);
    v.u8("attenuationMax", s.attenuationMax);
    // The lambda captures v and s by reference, so a visitor has to run it within this call and
    // must not keep it for later.
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.i8("attenuationMin_signed", s.attenuationMin_signed);
        v.i8("attenuationMax_signed", s.attenuationMax_signed);
        v.u16("TPSCellIDMin", s.TPSCellIDMin);
        v.u16("TPSCellIDMax", s.TPSCellIDMax);
        v.u8("channelNumMin", s.channelNumMin);
        v.u8("channelNumMax", s.channelNumMax);
        v.u8("bandwidthStrapping", s.bandwidthStrapping);
        v.u8("TVStandard", s.TVStandard);
        v.u8("segmentationMode", s.segmentationMode);
        v.u8("oneSeg_Constellation", s.oneSeg_Constellation);
        v.u8("oneSeg_CodeRate", s.oneSeg_CodeRate);
    });
}

// Serves 0x8002 and 0x0082 alike, so a change here alters what is sent as well as what is parsed.
// The fields before the flag take ten bytes: one for bandwidth, four for frequency and five single
// bytes.
template <class V> void describe(V& v, TransmissionParameters& s)
{
    v.u8("bandwidth", s.bandwidth, Show::Hex);
    v.u32("frequency", s.frequency);
    v.u8("constellation", s.constellation, Show::Hex);
    v.u8("FFT", s.FFT, Show::Hex);
    v.u8("codeRate", s.codeRate, Show::Hex);
    v.u8("interval", s.interval, Show::Hex);
    v.u8("attenuation", s.attenuation, Show::Hex2);
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.i8("attenuation_signed", s.attenuation_signed);
        v.u16("TPSCellID", s.TPSCellID, Show::Hex);
        v.u8("channelNum", s.channelNum);
        v.u8("bandwidthStrapping", s.bandwidthStrapping);
        v.u8("TVStandard", s.TVStandard);
        v.u8("segmentationMode", s.segmentationMode);
        v.u8("oneSeg_Constellation", s.oneSeg_Constellation, Show::Hex);
        v.u8("oneSeg_CodeRate", s.oneSeg_CodeRate, Show::Hex);
    });
}

// The fields before the flag take eight bytes, 2 + 2 + 1 + 1 + 2, which with the seven envelope
// bytes is the parser's minimum of 15 for 0x8004. The names passed along are labels for the
// visitor and may differ from the member names, as the two with (hr) and (min) do.
template <class V> void describe(V& v, AdvanceOptions& s)
{
    v.u16("PTS_PCR_delayTime", s.PTS_PCR_delayTime);
    v.u16("Rx_LatencyRecoverTimeInterval(hr)", s.Rx_LatencyRecoverTimeInterval_hr);
    v.u8("skipNumber", s.skipNumber);
    v.u8("overFlowNumber", s.overFlowNumber);
    v.u16("overFlowSize", s.overFlowSize);
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u16("Rx_LatencyRecoverTimeInterval(min)", s.Rx_LatencyRecoverTimeInterval_min);
        v.u16("SIPSITableDuration", s.SIPSITableDuration);
        // Visited as signed: the byte 0xFF stands for -1, not 255.
        v.i8("frameRateAdjustment", s.frameRateAdjustment);
        v.u8("repeatPacketMode", s.repeatPacketMode);
        v.u8("repeatPacketNum", s.repeatPacketNum);
        v.u8("repeatPacketTimeInterval", s.repeatPacketTimeInterval);
        v.u8("TS_TableDisable", s.TS_TableDisable, Show::Hex);
    });
}

// Seven bytes with no extension flag, so this section has no optional part.
template <class V> void describe(V& v, TpsInfo& s)
{
    v.u16("Cell ID", s.cellID, Show::Hex);
    v.u8("High Code Rate", s.highCodeRate, Show::Hex);
    v.u8("Low Code Rate", s.lowCodeRate, Show::Hex);
    v.u8("Transmission Mode", s.transmissionMode, Show::Hex);
    v.u8("Constellation", s.constellation, Show::Hex);
    v.u8("Interval", s.interval, Show::Hex);
}

template <class V> void describe(V& v, SiPsiTable& s)
{
    v.u16("ONID", s.ONID, Show::Hex);
    v.u16("NID", s.NID, Show::Hex);
    v.u16("TSID", s.TSID);
    // Three 16-bit fields and 32 name bytes put the extension flag at offset 38 of the body,
    // however short the name is.
    v.bytes("networkName", s.networkName, Show::Text);
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u32("privateDataSpecifier", s.privateDataSpecifier, Show::Hex8);
        v.u8("NITVersion", s.NITVersion, Show::Hex2);
        v.u8("countryID", s.countryID);
        v.u8("languageID", s.languageID);
    });
}

// Four raw 16-bit values, eight bytes in all; any scaling or sign is left to the code that uses
// the record.
template <class V> void describe(V& v, NitLocation& s)
{
    v.u16("latitude", s.latitude);
    v.u16("longitude", s.longitude);
    v.u16("extentLatitude", s.extentLatitude);
    v.u16("extentLongitude", s.extentLongitude);
}

// Only the first five bytes have fixed offsets. They account for the parser's minimum of 12 for
// 0x8012, which does not cover the two strings.
template <class V> void describe(V& v, SdtService& s)
{
    v.u16("serviceID", s.serviceID);
    v.u8("enable", s.enable);
    v.u16("LCN", s.LCN, Show::Hex);
    v.string("serviceName", s.serviceName);
    v.string("provider", s.provider);
    v.extension("extensionFlag", s.extensionFlag, [&] {
        v.u8("IDAssignationMode", s.IDAssignationMode);
        v.u8("ISDBT_RegionID", s.ISDBT_RegionID);
        v.u8("LISDBT_BroadcasterRegionIDCN", s.LISDBT_BroadcasterRegionIDCN);
        v.u8("ISDBT_RemoteControlKeyID", s.ISDBT_RemoteControlKeyID);
        v.u16("ISDBT_ServiceIDDataType_1", s.ISDBT_ServiceIDDataType_1, Show::Hex4);
        v.u16("ISDBT_ServiceIDDataType_2", s.ISDBT_ServiceIDDataType_2, Show::Hex4);
        v.u16("ISDBT_ServiceIDPartialReception", s.ISDBT_ServiceIDPartialReception, Show::Hex4);
    });
}

// The layout of a single entry; v.list applies it to the elements in 0x8013 and in 0x0093, so both
// directions share it.
template <class V> void describe(V& v, EitEvent& s)
{
    v.u8("enable", s.enable);
    v.u32("startDate", s.startDate, Show::Hex8);
    v.u32("startTime", s.startTime, Show::Hex8);
    v.u32("duration", s.duration, Show::Hex8);
    v.string("eventName", s.eventName);
    v.string("eventText", s.eventText);
}

// Bodies by command code ----------------------------------------------------

// The body of `code` within family 0x00; false when the family has no such
// command. Requests without a body are listed with an empty case.
template <class V> bool visitTransmissionBody(V& v, TransmissionTables& t, std::uint16_t code)
{
    // An empty case still returns true: the code is known and simply has no body. Dropping such a
    // case would make a valid request look like an unknown command.
    switch (code) {
    case 0x0000: // transport query A
        return true;
    // Kept apart from 0x0080 because the selector is missing here; sharing a case would take the
    // value's first byte for a selector.
    case 0x8000: // only the value comes back
        v.u16("value", t.transportValue.value);
        return true;
    case 0x0080: // transport command A: the selector, then the value
        v.u8("selector", t.transportValue.selector);
        v.u16("value", t.transportValue.value);
        return true;
    case 0x0001: // getTransmissionParameterCapabilities
        return true;
    case 0x8001:
        describe(v, t.capabilities);
        return true;
    case 0x0002: // getTransmissionParameter
        return true;
    case 0x8002:
        describe(v, t.parameters);
        return true;
    case 0x0082: // setTransmissionParameter: the reply's fields, then one zero byte
        describe(v, t.parameters);
        // The padding belongs to the request alone, which is why 0x0082 cannot share the case of
        // 0x8002 as other set commands do with their replies.
        v.zeros(1);
        return true;
    case 0x0003: // getHwRegisterValues: the count alone asks for that many values
        v.u8("registerSelector", t.hwRegisters.registerSelector);
        v.u32("registerAddress", t.hwRegisters.registerAddress);
        // The list itself is passed so that the count comes from its size: with three elements the
        // body says three and carries none of them.
        v.listCount("valueListSize", t.hwRegisters.registerValues);
        return true;
    case 0x8003: // the count and the values, without selector and address
        v.countedBytes("valueListSize", "registerValues", t.hwRegisters.registerValues);
        return true;
    case 0x0083: // setHwRegisterValues: selector, address, count and values
        v.u8("registerSelector", t.hwRegisters.registerSelector);
        v.u32("registerAddress", t.hwRegisters.registerAddress);
        v.countedBytes("valueListSize", "registerValues", t.hwRegisters.registerValues);
        return true;
    case 0x0004: // getAdvanceOptions
        return true;
    case 0x8004:
    case 0x0084: // setAdvanceOptions
        describe(v, t.advanceOptions);
        return true;
    case 0x0005: // getTPSInfo
        return true;
    case 0x8005:
    case 0x0085: // setTPSInfo
        describe(v, t.tps);
        return true;
    case 0x0010: // getSiPsiTable
        return true;
    case 0x8010:
        describe(v, t.siPsi);
        return true;
    case 0x0090: // setSiPsiTable: the reply's fields, then eight zero bytes
        describe(v, t.siPsi);
        // Follows the extension and, as with 0x0082, exists only in the request.
        v.zeros(8);
        return true;
    case 0x0011: // getNitLocation
        return true;
    case 0x8011:
    case 0x0091: // setNitLocation
        describe(v, t.nitLocation);
        return true;
    case 0x0012: // getSdtService
        return true;
    case 0x8012:
    case 0x0092: // setSdtService
        describe(v, t.sdt);
        return true;
    case 0x0013: // getEITInfo: the selector alone
        v.string("selector", t.eit.selector);
        return true;
    case 0x8013: // the entries, without the selector
        // Must stay without the selector: visiting one here would take the start of the event list
        // for a string and misplace all that follows.
        v.list("eventList", t.eit.events);
        return true;
    case 0x0093: // setEITInfo: the selector, then the entries
        v.string("selector", t.eit.selector);
        v.list("eventList", t.eit.events);
        return true;
    case 0x0081: // transport command B
        v.u8("byte1", t.commandB.byte1);
        v.u8("byte2", t.commandB.byte2);
        v.string("string1", t.commandB.string1);
        return true;
    default:
        // Reached only by codes without a case, and before any field has been visited, so neither
        // the record nor the visitor's position has changed.
        return false;
    }
}

} // namespace rc
