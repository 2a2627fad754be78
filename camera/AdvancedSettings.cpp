/*
 * Lets a host read and write a camera's settings as text under string ids. A read goes from
 * getParamValue through the table in readText to a getter, and the result is copied into the
 * host's buffer. A write goes from setParamValue through its own table into the transmitter's OSD
 * record, or to the camera for the channel, and marks a group for update; a separate commit
 * request then calls the camera's updateSettings. The OSD and transmitter fields are shared with
 * the reply parser, so both paths hold the transmitter's response mutex while they touch them.
 */
#include "camera/AdvancedSettings.h"

#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "camera/CameraManager.h"
#include "camera/ParameterDescription.h"
#include "camera/ParameterLabels.h"
#include "platform/MutexLocker.h"
#include "rc/TxDevice.h"
#include "receiver/NumberText.h"
#include "receiver/RxDevice.h"
#include "sdk/ResultCodes.h"

namespace ite {

namespace {

// The commit request: an empty id with this value.
constexpr std::string_view kCommit = "}";
// The highest channel a host may ask for; setParamValue refuses anything above it.
constexpr unsigned int kLastChannel = 15;

// A value's leading decimal number; 0 when it has none.
unsigned int numberOf(const char* value)
{
    std::string text(value);
    return str2num(text);
}

// The label of a value, or the bare number where the table has none.
std::string labelOf(std::span<const std::string_view> labels, unsigned int value)
{
    if (value < labels.size())
        return std::string(labels[value]);
    return num2str(value);
}

// A fixed-width driver text up to its first zero byte or its end.
template <std::size_t Width> std::string fieldText(const char (&field)[Width])
{
    return std::string(field, ::strnlen(field, Width));
}

std::string bytesOf(const RCString& text)
{
    return std::string(text.view());
}

} // namespace

// Either pointer may be null. Reading needs both and writing needs only the transmitter; without
// them the calls return OtherError.
AdvancedSettings::AdvancedSettings(std::shared_ptr<TxDevice> tx, std::shared_ptr<RxDevice> rx)
    : tx_(std::move(tx))
    , rx_(std::move(rx))
{
}

const char* AdvancedSettings::getDescriptionXML()
{
    // Built by the first caller; concurrent first callers wait for it.
    static const std::string description = finishedDescription();
    // The pointer goes into the static string, so it stays valid after the call and the host must
    // not free it.
    return description.c_str();
}

// On entry *size is the capacity of value; on return it is the text length without the closing
// zero byte. "true" sets it to 4 but needs a capacity of 5, and with less the call returns
// BufferTooSmall and leaves value untouched.
int AdvancedSettings::getParamValue(const char* id, char* value, int* size) const
{
    if (!rx_ || !tx_)
        return qvcip::OtherError;
    if (!id)
        return qvcip::UnknownParam;

    // A copy of the setting, so that the checks and the copy to the host below can run after the
    // lock is released.
    std::string text;
    bool nonEmpty = false;
    {
        // The stream reader's drain may be parsing a reply into the record.
        MutexLocker lock(tx_->responseMutex());
        if (!readText(id, text, nonEmpty))
            return qvcip::UnknownParam;
    }
    // Returns before *size is written, so the host's capacity value stays as it was.
    if (nonEmpty && text.empty())
        return qvcip::NoData;

    const int length = static_cast<int>(text.size());
    const int capacity = *size;
    *size = length;
    if (capacity < length + 1)
        return qvcip::BufferTooSmall;
    std::memcpy(value, text.data(), text.size());
    value[length] = '\0';
    return qvcip::NoError;
}

// Looks the id up row by row and returns false, with text unchanged, when no row has it. The
// caller must hold the response mutex and have checked both pointers, since the getters read the
// records without doing either.
bool AdvancedSettings::readText(const std::string& id, std::string& text, bool& nonEmpty) const
{
    using Read = void (*)(const AdvancedSettings&, std::string&);
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // a constant. nonEmpty marks ids whose empty text means that there is no value yet, which
    // getParamValue reports as NoData; for the others an empty text is a valid answer.
    struct Row {
        std::string_view id;
        bool nonEmpty;
        Read read;
    };
    // clang-format off
    static constexpr Row rows[] = {
        {"channel",     true,  [](const auto& s, auto& t) { s.getChannel(t); }},
        {"present",     true,  [](const auto& s, auto& t) { t = s.rx_->signalPresent() ? "true" : "false"; }},
        {"strength",    true,  [](const auto& s, auto& t) { t = num2str(s.rx_->signalStrength()); }},
        {"quality",     true,  [](const auto& s, auto& t) { t = num2str(s.rx_->signalQuality()); }},
        {"rxID",        true,  [](const auto& s, auto& t) { t = num2str(s.rx_->rxID()); }},
        {"rxCompany",   false, [](const auto& s, auto& t) { t = fieldText(s.rx_->rxInfo().company); }},
        {"rxModel",     false, [](const auto& s, auto& t) { t = fieldText(s.rx_->rxInfo().model); }},
        {"rxDriverVer", false, [](const auto& s, auto& t) { t = fieldText(s.rx_->rxInfo().driverVersion); }},
        {"rxAPIVer",    false, [](const auto& s, auto& t) { t = fieldText(s.rx_->rxInfo().apiVersion); }},
        {"rxFWVer",     false, [](const auto& s, auto& t) {
             // The dash is added even when both versions are blank, so this text is never empty.
             const IteDriverInfo& info = s.rx_->rxInfo();
             t = fieldText(info.firmwareVersion1) + "-" + fieldText(info.firmwareVersion2);
         }},
        {"txID",        true,  [](const auto& s, auto& t) { t = num2str(s.tx_->txID()); }},
        {"txHwID",      false, [](const auto& s, auto& t) { t = bytesOf(s.tx_->system.information.hardwareId); }},
        {"txCompany",   false, [](const auto& s, auto& t) { t = bytesOf(s.tx_->system.information.manufactureName); }},
        {"txModel",     false, [](const auto& s, auto& t) { t = bytesOf(s.tx_->system.information.modelName); }},
        {"txSerial",    false, [](const auto& s, auto& t) { t = bytesOf(s.tx_->system.information.serialNumber); }},
        {"txFWVer",     false, [](const auto& s, auto& t) { t = bytesOf(s.tx_->system.information.firmwareVersion); }},
        {"osdDatePos",  true,  [](const auto& s, auto& t) { s.getOsdDatePosition(t); }},
        {"osdDateFmt",  true,  [](const auto& s, auto& t) { s.getOsdDateFormat(t); }},
        {"osdTimePos",  true,  [](const auto& s, auto& t) { s.getOsdTimePosition(t); }},
        {"osdTimeFmt",  true,  [](const auto& s, auto& t) { s.getOsdTimeFormat(t); }},
        {"osdLogoPos",  true,  [](const auto& s, auto& t) { s.getOsdLogoPosition(t); }},
        {"osdLogoFmt",  true,  [](const auto& s, auto& t) { s.getOsdLogoFormat(t); }},
        {"osdInfoPos",  true,  [](const auto& s, auto& t) { s.getOsdInfoPosition(t); }},
        {"osdInfoFmt",  true,  [](const auto& s, auto& t) { s.getOsdInfoFormat(t); }},
        {"osdTextPos",  true,  [](const auto& s, auto& t) { s.getOsdTextPosition(t); }},
        {"osdText",     false, [](const auto& s, auto& t) { s.getOsdText(t); }},
    };
    // clang-format on
    for (const Row& row : rows) {
        if (row.id == id) {
            nonEmpty = row.nonEmpty;
            row.read(*this, text);
            return true;
        }
    }
    return false;
}

// Stores one value and marks its group, or handles the commit. A host can thus set several OSD
// fields in turn and commit them together, because storing a value does not itself call
// updateSettings.
int AdvancedSettings::setParamValue(CameraManager& camera, const char* id, const char* value)
{
    if (!id || !value)
        return qvcip::InvalidParams;
    if (!tx_)
        return qvcip::OtherError;

    const std::string_view name(id);
    // An empty id with any value other than the commit text is ignored and still returns NoError.
    if (name.empty()) {
        if (value == kCommit)
            camera.updateSettings();
        return qvcip::NoError;
    }
    if (name == "channel") {
        // Text without a leading number reads as 0 and so selects channel 0, while "16" is refused
        // before the camera is touched.
        const unsigned int channel = numberOf(value);
        if (channel > kLastChannel)
            return qvcip::InvalidParams;
        camera.setWantedChannel(channel);
        camera.needUpdate(CameraManager::kChannelGroup);
        return qvcip::NoError;
    }

    using Write = void (*)(const AdvancedSettings&, rc::OsdSettings&, const char*);
    // Only the OSD ids are listed here, since the channel was handled above. Each writer gets the
    // live OSD record and changes just the fields of its own id.
    struct Row {
        std::string_view id;
        Write write;
    };
    // clang-format off
    static constexpr Row rows[] = {
        {"osdDatePos", [](const auto& s, auto& o, const char* v) { s.getPosition(v, o.dateEnable, o.datePosition); }},
        {"osdDateFmt", [](const auto& s, auto& o, const char* v) { s.getFormat(v, o.dateFormat); }},
        {"osdTimePos", [](const auto& s, auto& o, const char* v) { s.getPosition(v, o.timeEnable, o.timePosition); }},
        {"osdTimeFmt", [](const auto& s, auto& o, const char* v) { s.getFormat(v, o.timeFormat); }},
        {"osdLogoPos", [](const auto& s, auto& o, const char* v) { s.getPosition(v, o.logoEnable, o.logoPosition); }},
        {"osdLogoFmt", [](const auto& s, auto& o, const char* v) { s.getFormat(v, o.logoOption); }},
        {"osdInfoPos", [](const auto& s, auto& o, const char* v) {
             s.getPosition(v, o.detailInfoEnable, o.detailInfoPosition);
         }},
        {"osdInfoFmt", [](const auto& s, auto& o, const char* v) { s.getFormat(v, o.detailInfoOption); }},
        {"osdTextPos", [](const auto& s, auto& o, const char* v) { s.getPosition(v, o.textEnable, o.textPosition); }},
        {"osdText",    [](const auto&, auto& o, const char* v) {
             // The length leaves out the closing zero byte; an empty value gives a length of 0.
             o.text.set(reinterpret_cast<const unsigned char*>(v), static_cast<std::uint32_t>(std::strlen(v)));
         }},
    };
    // clang-format on
    for (const Row& row : rows) {
        if (row.id != name)
            continue;
        {
            // The reply parser writes the same fields under this lock.
            MutexLocker lock(tx_->responseMutex());
            row.write(*this, tx_->system.osd, value);
        }
        // Marked outside the response mutex: the camera's locks are not
        // nested inside the transmitter's.
        camera.needUpdate(CameraManager::kOsdGroup);
        return qvcip::NoError;
    }
    // Reached by ids that can only be read, and by unknown ids as well.
    return qvcip::ParamReadOnly;
}

// The host's number joins two fields: 0 switches the item off, and n from 1 up switches it on at
// position n - 1. "3" gives enable 1 and position 2. Switching off leaves the stored position as
// it was.
void AdvancedSettings::getPosition(const char* value, unsigned char& enable, unsigned char& position) const
{
    const unsigned int n = numberOf(value);
    if (n == 0) {
        enable = 0;
        return;
    }
    enable = 1;
    position = static_cast<unsigned char>(n - 1);
}

void AdvancedSettings::getFormat(const char* value, unsigned char& format) const
{
    // Not checked against the label tables; on reading, labelOf shows a value beyond its table as
    // a bare number.
    format = static_cast<unsigned char>(numberOf(value));
}

// The inverse of getPosition: enabled at position 2 gives 3, and disabled gives 0 whatever the
// position. The sum is wider than a byte, so position 255 gives 256 and does not wrap to the value
// for off.
unsigned int AdvancedSettings::getPositionVariant(unsigned char enable, unsigned char position) const
{
    return enable == 0 ? 0 : position + 1u;
}

void AdvancedSettings::getChannel(std::string& text) const
{
    // A receiver that found nothing has channel 16, which has no label.
    const unsigned int channel = rx_->channel();
    // The empty text makes getParamValue return NoData, as the channel row is marked nonEmpty.
    text = channel < labels::kChannel.size() ? std::string(labels::kChannel[channel]) : std::string();
}

void AdvancedSettings::getOsdDatePosition(std::string& text) const
{
    const rc::OsdSettings& osd = tx_->system.osd;
    // The variant is the index into the labels, so the first label stands for a disabled item and
    // the label for position p is at p + 1.
    text = labelOf(labels::kPosition, getPositionVariant(osd.dateEnable, osd.datePosition));
}

void AdvancedSettings::getOsdDateFormat(std::string& text) const
{
    text = labelOf(labels::kDateFormat, tx_->system.osd.dateFormat);
}

void AdvancedSettings::getOsdTimePosition(std::string& text) const
{
    const rc::OsdSettings& osd = tx_->system.osd;
    text = labelOf(labels::kPosition, getPositionVariant(osd.timeEnable, osd.timePosition));
}

void AdvancedSettings::getOsdTimeFormat(std::string& text) const
{
    text = labelOf(labels::kTimeFormat, tx_->system.osd.timeFormat);
}

void AdvancedSettings::getOsdLogoPosition(std::string& text) const
{
    const rc::OsdSettings& osd = tx_->system.osd;
    text = labelOf(labels::kPosition, getPositionVariant(osd.logoEnable, osd.logoPosition));
}

void AdvancedSettings::getOsdLogoFormat(std::string& text) const
{
    // Any nonzero option reads as "1", although setParamValue stores the number as given: after
    // writing "2" the host reads back "1".
    text = tx_->system.osd.logoOption != 0 ? "1" : "0";
}

void AdvancedSettings::getOsdInfoPosition(std::string& text) const
{
    const rc::OsdSettings& osd = tx_->system.osd;
    text = labelOf(labels::kPosition, getPositionVariant(osd.detailInfoEnable, osd.detailInfoPosition));
}

void AdvancedSettings::getOsdInfoFormat(std::string& text) const
{
    // Folded to "0" or "1" in the same way as the logo option.
    text = tx_->system.osd.detailInfoOption != 0 ? "1" : "0";
}

void AdvancedSettings::getOsdTextPosition(std::string& text) const
{
    const rc::OsdSettings& osd = tx_->system.osd;
    text = labelOf(labels::kPosition, getPositionVariant(osd.textEnable, osd.textPosition));
}

void AdvancedSettings::getOsdText(std::string& text) const
{
    // May be empty, which the osdText row allows, so a camera without a text answers with an empty
    // string and NoError.
    text = bytesOf(tx_->system.osd.text);
}

} // namespace ite
