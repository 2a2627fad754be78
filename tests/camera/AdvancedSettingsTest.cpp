// Reading and writing advanced parameters through the settings view and the
// camera object, over a receiver that is not open and a transmitter object
// whose record the test fills: texts, labels, position values, buffer sizes
// and every refusal.

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "camera/AdvancedSettings.h"
#include "camera/CameraManager.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "sdk/ResultCodes.h"

namespace {

using namespace ite;

// A settings view over a transmitter object and an unopened receiver, with a camera bound to that
// same receiver. Tests fill the transmitter's record directly and check what the view makes of it.
// The receiver itself has no transmitter, so calls on the view and calls on the camera object give
// different results.
class SettingsView : public ::testing::Test {
protected:
    // The parameter's text, or the result code in brackets.
    std::string read(const AdvancedSettings& settings, const char* id)
    {
        char buffer[256];
        // Goes in as the buffer's capacity and comes back as the text's length without its closing
        // zero. The check below therefore fails for a text with a zero byte inside; such a row has
        // to be read without this helper.
        int size = sizeof buffer;
        const int result = settings.getParamValue(id, buffer, &size);
        if (result != qvcip::NoError)
            return "[" + std::to_string(result) + "]";
        EXPECT_EQ(static_cast<std::size_t>(size), std::strlen(buffer)) << id;
        return buffer;
    }
    std::string read(const char* id) { return read(view, id); }
    int write(const char* id, const char* value) { return view.setParamValue(camera, id, value); }

    // A reference into the live record: assignments through it are what the view reads next, and
    // writes through the view show up in it.
    rc::OsdSettings& osd() { return tx->system.osd; }

    // Members are built in the order declared, and the camera and the view both take these
    // pointers, so the two devices must stay above them.
    std::shared_ptr<RxDevice> rx = std::make_shared<RxDevice>(7);
    std::shared_ptr<TxDevice> tx = std::make_shared<TxDevice>(466, 213000);
    // Bound to rx, which has no transmitter of its own: the view is given one.
    CameraManager camera { rx };
    AdvancedSettings view { tx, rx };
};

TEST_F(SettingsView, EveryRowReadsItsSource)
{
    tx->system.information.hardwareId = RCString("HW-1");
    tx->system.information.manufactureName = RCString("Emulated Devices");
    tx->system.information.modelName = RCString("HD Camera Transmitter");
    tx->system.information.serialNumber.clear(); // no data: an empty text
    // The explicit length keeps the zero byte and the b after it; a plain C string would end at
    // 1.0.
    tx->system.information.firmwareVersion = RCString(std::string_view("1.0\0b", 5));
    osd() = {};
    osd().dateEnable = 1;
    // Places are stored from 0 and shown from 1, as 0 in the text means off: a stored 3 reads as 4
    // Right-Top.
    osd().datePosition = 3;
    osd().dateFormat = 2;
    osd().timePosition = 4; // off, whatever its position
    osd().timeFormat = 1;
    osd().logoEnable = 1;
    osd().logoPosition = 5;
    // Logo and detail options read as a flag: 7 is expected to read as 1, and the 0 below as 0.
    osd().logoOption = 7;
    osd().detailInfoEnable = 1;
    osd().detailInfoOption = 0;
    osd().textEnable = 1;
    osd().textPosition = 1;
    osd().text = RCString("Gate 4");

    const struct {
        const char* id;
        std::string text;
    } rows[] = {
        { "channel", "[-24]" }, // the receiver has found nothing: index 16
        { "present", "false" },
        { "strength", "0" },
        { "quality", "0" },
        { "rxID", "7" },
        // An unopened receiver's driver texts are all zero.
        { "rxCompany", "" },
        { "rxModel", "" },
        { "rxDriverVer", "" },
        { "rxAPIVer", "" },
        { "rxFWVer", "-" },
        { "txID", "466" },
        { "txHwID", "HW-1" },
        { "txCompany", "Emulated Devices" },
        { "txModel", "HD Camera Transmitter" },
        { "txSerial", "" },
        { "txFWVer", std::string("1.0\0b", 5) },
        { "osdDatePos", "4 Right-Top" },
        { "osdDateFmt", "2 Y/M/D" },
        { "osdTimePos", "0 None" },
        { "osdTimeFmt", "1 24H" },
        { "osdLogoPos", "6 Right-Down" },
        { "osdLogoFmt", "1" },
        { "osdInfoPos", "1 Left-Top" },
        { "osdInfoFmt", "0" },
        { "osdTextPos", "2 Left-Center" },
        { "osdText", "Gate 4" },
    };
    for (const auto& row : rows) {
        if (row.text.find('\0') != std::string::npos) {
            // A zero byte inside the transmitter's text comes along.
            char buffer[16] = {};
            // The returned size is the only sign of where this text ends, so the comparison builds
            // its string from it and not from the first zero.
            int size = sizeof buffer;
            EXPECT_EQ(view.getParamValue(row.id, buffer, &size), qvcip::NoError);
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(size)), row.text) << row.id;
            continue;
        }
        EXPECT_EQ(read(row.id), row.text) << row.id;
    }
}

TEST_F(SettingsView, ValuesWithoutALabelReadAsBareNumbers)
{
    // Labels exist for places 1 to 6 only, so a stored 6 reads as a bare 7. The sum is not cut to
    // 8 bits: a stored 255 reads as 256, not as 0, which would mean off. An enable byte of 2
    // counts as on.
    const struct {
        const char* id;
        void (*set)(rc::OsdSettings&);
        const char* text;
    } rows[] = {
        { "osdDateFmt", [](rc::OsdSettings& o) { o.dateFormat = 3; }, "3" },
        { "osdTimeFmt", [](rc::OsdSettings& o) { o.timeFormat = 200; }, "200" },
        { "osdDatePos", [](rc::OsdSettings& o) { o.dateEnable = 1, o.datePosition = 6; }, "7" },
        { "osdLogoPos", [](rc::OsdSettings& o) { o.logoEnable = 2, o.logoPosition = 255; }, "256" },
        { "osdTextPos", [](rc::OsdSettings& o) { o.textEnable = 1, o.textPosition = 5; }, "6 Right-Down" },
    };
    for (const auto& row : rows) {
        // The record is not reset between rows; this works because each row sets fields that no
        // other row reads.
        row.set(osd());
        EXPECT_EQ(read(row.id), row.text) << row.id;
    }
}

TEST_F(SettingsView, OsdWritesChangeTheRecordAndReadBack)
{
    // Starts switched on at a place other than 0, so that the first row has something to turn off.
    osd().datePosition = 4;
    osd().dateEnable = 1;
    const struct {
        const char* id;
        const char* value;
        const char* readBack;
    } rows[] = {
        { "osdDatePos", "0", "0 None" },
        { "osdDatePos", "2 Left-Center", "2 Left-Center" },
        { "osdTimePos", "6", "6 Right-Down" },
        { "osdLogoPos", "3 Left-Down", "3 Left-Down" },
        { "osdInfoPos", "1 Left-Top", "1 Left-Top" },
        { "osdTextPos", "5", "5 Right-Center" },
        { "osdDateFmt", "1 M/D/Y", "1 M/D/Y" },
        { "osdDateFmt", "258", "2 Y/M/D" }, // its low 8 bits
        { "osdTimeFmt", "0 AM/PM", "0 AM/PM" },
        { "osdTimeFmt", "9", "9" }, // outside the labels, kept
        { "osdLogoFmt", "1", "1" },
        { "osdInfoFmt", "4", "1" },
        { "osdInfoFmt", "zero", "0" },
        { "osdText", "Gate 4 / North", "Gate 4 / North" },
        { "osdText", "", "" },
    };
    // Only the leading number of a value counts, and the label after it may be missing. Rows run
    // in order on one record, so a later row for the same id replaces the earlier one; 258 leaves
    // 2, its low 8 bits, as the date format.
    for (const auto& row : rows) {
        EXPECT_EQ(write(row.id, row.value), qvcip::NoError) << row.id << " = " << row.value;
        EXPECT_EQ(read(row.id), row.readBack) << row.id << " = " << row.value;
    }
    // The stored fields are checked too, because reading back cannot show a wrong offset that
    // writing and reading share. Each holds the last row's value: place 2 is stored as 1, place 6
    // as 5.
    const rc::OsdSettings& o = osd();
    EXPECT_EQ(o.dateEnable, 1);
    EXPECT_EQ(o.datePosition, 1);
    EXPECT_EQ(o.timeEnable, 1);
    EXPECT_EQ(o.timePosition, 5);
    EXPECT_EQ(o.logoPosition, 2);
    EXPECT_EQ(o.detailInfoPosition, 0);
    EXPECT_EQ(o.textPosition, 4);
    EXPECT_EQ(o.dateFormat, 2);
    EXPECT_EQ(o.timeFormat, 9);
    EXPECT_EQ(o.logoOption, 1);
    EXPECT_EQ(o.detailInfoOption, 0);
    // Writing an empty text leaves the string without data, not with a buffer of length 0.
    EXPECT_EQ(o.text.data(), nullptr);
}

TEST_F(SettingsView, PositionZeroTurnsTheItemOffAndKeepsItsPlace)
{
    osd().dateEnable = 1;
    osd().datePosition = 4;
    ASSERT_EQ(write("osdDatePos", "0"), qvcip::NoError);
    EXPECT_EQ(osd().dateEnable, 0);
    // The old place survives being switched off; only the enable byte tells that the item is
    // hidden.
    EXPECT_EQ(osd().datePosition, 4);
    // Turned on again, at the place written.
    ASSERT_EQ(write("osdDatePos", "2 Left-Center"), qvcip::NoError);
    EXPECT_EQ(osd().dateEnable, 1);
    EXPECT_EQ(osd().datePosition, 1);
}

TEST_F(SettingsView, WritesOtherThanChannelAndOsdAreRefused)
{
    // Channel indexes 0 to 15 are taken even though the receiver is closed, and 16 and -1 are
    // refused. An unknown id gives the same code as a read-only one, while a null id or value
    // gives InvalidParams.
    const struct {
        const char* id;
        const char* value;
        int result;
    } rows[] = {
        { "channel", "3 (213/6 MHz)", qvcip::NoError },
        { "channel", "15", qvcip::NoError },
        { "channel", "abc", qvcip::NoError }, // no number: channel 0
        { "channel", "16", qvcip::InvalidParams },
        { "channel", "-1", qvcip::InvalidParams },
        { "present", "true", qvcip::ParamReadOnly },
        { "strength", "1", qvcip::ParamReadOnly },
        { "quality", "1", qvcip::ParamReadOnly },
        { "rxID", "1", qvcip::ParamReadOnly },
        { "rxCompany", "x", qvcip::ParamReadOnly },
        { "rxModel", "x", qvcip::ParamReadOnly },
        { "rxDriverVer", "x", qvcip::ParamReadOnly },
        { "rxAPIVer", "x", qvcip::ParamReadOnly },
        { "rxFWVer", "x", qvcip::ParamReadOnly },
        { "txID", "1", qvcip::ParamReadOnly },
        { "txHwID", "x", qvcip::ParamReadOnly },
        { "txCompany", "x", qvcip::ParamReadOnly },
        { "txModel", "x", qvcip::ParamReadOnly },
        { "txSerial", "x", qvcip::ParamReadOnly },
        { "txFWVer", "x", qvcip::ParamReadOnly },
        { "noSuchParam", "1", qvcip::ParamReadOnly },
        { "Channel", "1", qvcip::ParamReadOnly }, // ids are case-sensitive
        { "", "0", qvcip::NoError }, // a commit request that commits nothing
        { "", "}", qvcip::NoError },
        { nullptr, "1", qvcip::InvalidParams },
        { "channel", nullptr, qvcip::InvalidParams },
    };
    for (const auto& row : rows) {
        // Null ids and values are replaced for the message, since streaming a null char pointer is
        // undefined.
        EXPECT_EQ(write(row.id, row.value), row.result)
            << (row.id ? row.id : "(null)") << " = " << (row.value ? row.value : "(null)");
    }
    // NONE is what an untouched record holds as its serial number, so the x written above was not
    // stored.
    EXPECT_EQ(read("txSerial"), "NONE"); // the refused writes changed nothing
}

TEST_F(SettingsView, ReadsNeedAKnownIdAndBothObjects)
{
    EXPECT_EQ(read("noSuchParam"), "[-41]");
    EXPECT_EQ(read(nullptr), "[-41]");
    // Both objects are required even when the value concerns just one of them: rxID fails without
    // a transmitter, txID without a receiver.
    EXPECT_EQ(read(AdvancedSettings(nullptr, rx), "rxID"), "[-100]");
    EXPECT_EQ(read(AdvancedSettings(tx, nullptr), "txID"), "[-100]");
    // With everything null the missing objects are reported, not the id, so reads test the objects
    // first. Writes do it the other way round, as the last check here shows.
    EXPECT_EQ(read(AdvancedSettings(nullptr, nullptr), nullptr), "[-100]");

    AdvancedSettings noTransmitter(nullptr, rx);
    EXPECT_EQ(noTransmitter.setParamValue(camera, "osdText", "x"), qvcip::OtherError);
    EXPECT_EQ(noTransmitter.setParamValue(camera, "", "}"), qvcip::OtherError);
    // The null tests come first.
    EXPECT_EQ(noTransmitter.setParamValue(camera, nullptr, "x"), qvcip::InvalidParams);
}

TEST_F(SettingsView, TheBufferMustHoldTheTextAndItsZero)
{
    osd().text = RCString("Gate 4"); // 6 bytes
    // The size must cover the text and its closing zero: 466 needs 4 bytes, Gate 4 needs 7. Zero
    // and negative sizes count as too small.
    const struct {
        const char* id;
        int size;
        int result;
        const char* written; // null: nothing written
    } rows[] = {
        { "txID", 3, qvcip::BufferTooSmall, nullptr },
        { "txID", 4, qvcip::NoError, "466" },
        { "txID", 0, qvcip::BufferTooSmall, nullptr },
        { "txID", -5, qvcip::BufferTooSmall, nullptr },
        { "osdText", 6, qvcip::BufferTooSmall, nullptr },
        { "osdText", 7, qvcip::NoError, "Gate 4" },
        { "osdLogoFmt", 1, qvcip::BufferTooSmall, nullptr },
        { "osdLogoFmt", 2, qvcip::NoError, "0" },
    };
    for (const auto& row : rows) {
        char buffer[16];
        // The filler makes any byte written show up, both after a refusal and just past the
        // closing zero.
        std::memset(buffer, 'x', sizeof buffer);
        // A copy, because the call overwrites the size with the text's length.
        int size = row.size;
        EXPECT_EQ(view.getParamValue(row.id, buffer, &size), row.result) << row.id << " in " << row.size;
        // The length is reported either way.
        EXPECT_EQ(size, row.id == std::string("txID") ? 3 : row.id == std::string("osdText") ? 6 : 1);
        if (row.written) {
            // One byte more than the text, so that the closing zero is compared as well.
            EXPECT_EQ(std::memcmp(buffer, row.written, std::strlen(row.written) + 1), 0) << row.id;
            EXPECT_EQ(buffer[std::strlen(row.written) + 1], 'x') << row.id;
        } else {
            EXPECT_EQ(buffer[0], 'x') << row.id;
        }
    }

    // An empty text needs one byte for its zero.
    osd().text.clear();
    // Capacity 0 is refused and the reported length is also 0, so here only the result code tells
    // the refusal from a success.
    int size = 0;
    char buffer[1] = { 'x' };
    EXPECT_EQ(view.getParamValue("osdText", buffer, &size), qvcip::BufferTooSmall);
    EXPECT_EQ(size, 0);
    size = 1;
    EXPECT_EQ(view.getParamValue("osdText", buffer, &size), qvcip::NoError);
    EXPECT_EQ(buffer[0], '\0');
}

// Through the camera object: the view is built over the bound receiver and
// the transmitter it has now.
TEST_F(SettingsView, TheCameraAnswersFromItsReceiverOrNotAtAll)
{
    // Two failures are told apart: a camera bound to a receiver without a transmitter answers
    // OtherError, an unbound one NoData. The parameter description needs neither object and stays
    // available in both states.
    char buffer[64];
    int size = sizeof buffer;
    // Bound, but the receiver has no transmitter object.
    EXPECT_EQ(camera.getParamValue("rxID", buffer, &size), qvcip::OtherError);
    EXPECT_EQ(camera.setParamValue("osdText", "x"), qvcip::OtherError);
    EXPECT_STREQ(camera.getParametersDescriptionXML(), AdvancedSettings::getDescriptionXML());

    rx->shutdown(); // unbinds the camera
    ASSERT_EQ(camera.rxDevice(), nullptr);
    // The size is both input and output, so the capacity is set again before it is reused.
    size = sizeof buffer;
    EXPECT_EQ(camera.getParamValue("rxID", buffer, &size), qvcip::NoData);
    // The view accepted this same write earlier, over a closed receiver; without a bound receiver
    // even the channel is refused.
    EXPECT_EQ(camera.setParamValue("channel", "3"), qvcip::NoData);
    EXPECT_EQ(camera.setParamValue("", "}"), qvcip::NoData);
    EXPECT_STREQ(camera.getParametersDescriptionXML(), AdvancedSettings::getDescriptionXML());
}

} // namespace
