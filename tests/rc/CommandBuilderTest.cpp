/*
 * Checks the finished commands that makeRcCommand leaves in a device's outgoing command. Each test
 * sets fields and credentials on a TxDevice, builds through a helper that captures standard
 * output, and then compares the result code, the printed text and the bytes. Successful builds are
 * checked against stored commands and, for every request code, against an envelope spelled out
 * here around the separately encoded body. Failed builds must leave the previous outgoing command
 * in place.
 */
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "rc/CommandBodies.h"
#include "rc/CommandBuilder.h"
#include "rc/RcErrors.h"
#include "rc/TxDevice.h"
#include "tests/rc/RcBodyCodec.h"
#include "tests/rc/RcTestData.h"
#include "tests/support/RcFieldFiller.h"

namespace {

using ite::TxDevice;
using ite::test::Bytes;
using ite::test::rcRequest;
using ite::test::rcVector;

// Builds with standard output captured.
std::uint32_t build(TxDevice& device, std::uint16_t code, std::string* output = nullptr)
{
    // GoogleTest allows one capture of standard output at a time, so a caller must not have its
    // own capture running. The capture ends before the result is returned, which keeps later test
    // output visible.
    testing::internal::CaptureStdout();
    const std::uint32_t result = makeRcCommand(&device, code);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (output != nullptr)
        *output = printed;
    return result;
}

void setCredentials(TxDevice& device, const std::string& userName, const std::string& password)
{
    // The parameters are std::string so that a credential can contain zero bytes, as the 20-byte
    // case below needs.
    device.userName = RCString(userName);
    device.password = RCString(password);
}

void setTransmissionParameters(TxDevice& device)
{
    // The extension flag is 0 while the tail fields after it have values. A request carries them
    // all the same, so a tail dropped because of the flag would show in the comparison.
    rc::TransmissionParameters& p = device.transmission.parameters;
    p.bandwidth = 6, p.frequency = 473000, p.constellation = 2, p.FFT = 1, p.codeRate = 3, p.interval = 4;
    p.attenuation = 5, p.extensionFlag = 0, p.attenuation_signed = -3, p.TPSCellID = 0x1234, p.channelNum = 15;
    p.bandwidthStrapping = 7, p.TVStandard = 8, p.segmentationMode = 9, p.oneSeg_Constellation = 10;
    p.oneSeg_CodeRate = 11;
}

void setOsd(rc::OsdSettings& osd)
{
    // Shared by the device case and the video case, whose bodies differ by the selector written
    // before this block.
    osd.dateEnable = 1, osd.datePosition = 2, osd.dateFormat = 0, osd.timeEnable = 1, osd.timePosition = 3;
    osd.timeFormat = 1, osd.logoEnable = 0, osd.logoPosition = 0, osd.logoOption = 0, osd.detailInfoEnable = 1;
    osd.detailInfoPosition = 4, osd.detailInfoOption = 2, osd.textEnable = 1, osd.textPosition = 5;
    osd.text = RCString("Cam 1");
}

TEST(CommandBuilderTest, GoldenRequests)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::uint16_t code;
        std::function<void(TxDevice&)> set;
        Bytes expected;
    } cases[] = {
        { "bare query, empty credentials", 0x0101, [](TxDevice&) {}, rcVector("command_0101_empty_credentials") },
        { "bare query, 20-byte credentials", 0x0101,
            [](TxDevice& d) {
                // Each value is 8 letters and 12 zero bytes, 20 in all. Built from a plain C
                // string, the zeros would be lost.
                setCredentials(d, "userName"s + std::string(12, '\0'), "qetvbmzx"s + std::string(12, '\0'));
            },
            rcRequest("request_0101_credentials") },
        { "transmission parameters and their zero byte", 0x0082, setTransmissionParameters, rcRequest("request_0082") },
        { "SI/PSI table and eight zero bytes", 0x0090,
            [](TxDevice& d) {
                rc::SiPsiTable& s = d.transmission.siPsi;
                s.ONID = 1, s.NID = 2, s.TSID = 3, s.networkName = { 'n', 'e', 't' }, s.extensionFlag = 0;
                s.privateDataSpecifier = 4, s.NITVersion = 5, s.countryID = 6, s.languageID = 7;
            },
            rcRequest("request_0090") },
        { "register query carries the count alone", 0x0003,
            [](TxDevice& d) {
                rc::HwRegisters& r = d.transmission.hwRegisters;
                r.registerSelector = 1, r.registerAddress = 0x1000;
                // Only the size 4 goes into the query, so the values need not be set. The change
                // request below fills its values because it sends them.
                r.registerValues.reset(4);
            },
            rcRequest("request_0003") },
        { "register change carries the values", 0x0083,
            [](TxDevice& d) {
                rc::HwRegisters& r = d.transmission.hwRegisters;
                r.registerSelector = 1, r.registerAddress = 0x1000;
                r.registerValues.reset(2);
                r.registerValues[0] = 0xAA, r.registerValues[1] = 0xBB;
            },
            rcRequest("request_0083") },
        { "device on-screen display", 0x0185, [](TxDevice& d) { setOsd(d.system.osd); }, rcRequest("request_0185") },
        { "video on-screen display after its selector", 0x04C0,
            [](TxDevice& d) {
                d.media.videoOsd.selector = RCString("vs0");
                setOsd(d.media.videoOsd.osd);
            },
            rcRequest("request_04c0") },
        { "cell motion rule", 0x0680,
            [](TxDevice& d) {
                rc::RuleCommand& c = d.rules.command;
                c.rule.ruleName = RCString("r"), c.rule.ruleToken = RCString("t");
                c.rule.type = rc::kRuleCellMotionDetector;
                // Selects the variant alternative that belongs to the type. Without it the
                // std::get on the next line would throw.
                rc::resetRuleParameters(c.rule.parameters, c.rule.type);
                auto& cells = std::get<rc::CellMotionDetector>(c.rule.parameters);
                // activeCellsSize is a field of its own and is not derived from the string, so it
                // is set to the string's length of 3 by hand.
                cells.minCount = 1, cells.alarmOnDelay = 2, cells.alarmOffDelay = 3, cells.activeCellsSize = 3;
                cells.activeCells = RCString("\x01\x02\x03"), cells.sensitivity = 4;
                cells.layoutBounds_x = 5, cells.layoutBounds_y = 6, cells.layoutBounds_width = 7;
                cells.layoutBounds_height = 8, cells.layoutColumns = 4, cells.layoutRows = 2;
                cells.metadataStreamSwitch = 1;
                c.extra1 = 0, c.rule.videoSrcToken = RCString("v"), c.rule.threshold = 9, c.rule.motionSensitivity = 10;
            },
            rcRequest("request_0680_cells") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TxDevice device;
        // Empty credentials are the default for the table. They are set before the case's own
        // function runs, so that the credentials case can replace them.
        setCredentials(device, "", "");
        c.set(device);
        std::string output;
        EXPECT_EQ(build(device, c.code, &output), rc::kOk);
        EXPECT_EQ(output, "");
        EXPECT_EQ(device.outgoingCommand().bytes(), c.expected);
    }
}

// Every request, with every field of its body given a value of its own:
// the envelope around the body of the command's description.
TEST(CommandBuilderTest, EveryRequestBuildsAWellFormedCommand)
{
    for (std::uint16_t code : rc::kRequestCodes) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        TxDevice device;
        ite::test::RcFieldFiller filler;
        rc::visitBody(filler, device, code);
        // Set after the filling, so the credentials are the known ones whatever the filler wrote.
        // The envelope below depends on their lengths of 4 and 6.
        setCredentials(device, "user", "secret");

        ASSERT_EQ(build(device, code), rc::kOk);
        const ite::RcCommand& command = device.outgoingCommand();
        EXPECT_TRUE(command.isWellFormed());
        const Bytes& bytes = command.bytes();
        // The body starts at offset 25 and one byte follows it, so 26 is the least size for which
        // the iterator ranges below are valid.
        ASSERT_GE(bytes.size(), 26u);
        // From offset 4 come the code with its high byte first, 0xFF, and the two credentials,
        // each behind a 4-byte count: 2 + 1 + 4 + 4 + 4 + 6 = 21 bytes. The first four bytes and
        // the last one are not compared here; isWellFormed has already been asked about the whole
        // command.
        EXPECT_EQ((Bytes { bytes.begin() + 4, bytes.begin() + 25 }),
            (Bytes { static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0xFF, 0, 0, 0, 4, 'u', 's',
                'e', 'r', 0, 0, 0, 6, 's', 'e', 'c', 'r', 'e', 't' }));
        EXPECT_EQ((Bytes { bytes.begin() + 25, bytes.end() - 1 }), ite::test::encodeBody(device, code));
    }
}

TEST(CommandBuilderTest, TransmissionParametersAreAlwaysWrittenWhole)
{
    // Flag 2 is included because a reply drops its tail for any value but 1. The two user name
    // lengths show that the body is whole wherever it starts.
    for (std::uint8_t flag : { 0, 1, 2 }) {
        for (const std::string& user : { std::string(), std::string(20, 'u') }) {
            SCOPED_TRACE(testing::Message() << "flag " << int(flag) << ", user name of " << user.size());
            TxDevice device;
            setCredentials(device, user, "pw");
            device.transmission.parameters.extensionFlag = flag;
            device.transmission.parameters.oneSeg_CodeRate = 0xEE;
            ASSERT_EQ(build(device, 0x0082), rc::kOk);
            const Bytes& bytes = device.outgoingCommand().bytes();
            // With an empty user name the envelope takes 15 bytes before the body, the body 21 and
            // the final byte 1, which makes 37. The password adds its 2 characters, so the sizes
            // are 39 and 59.
            ASSERT_EQ(bytes.size(), 37 + user.size() + 2);
            EXPECT_EQ(bytes[bytes.size() - 3], 0xEE); // the last field
            EXPECT_EQ(bytes[bytes.size() - 2], 0); // the closing byte
        }
    }
}

TEST(CommandBuilderTest, RuleTypeOutsideTheEngineIsRefused)
{
    for (std::uint16_t code : { 0x0680, 0x0681 }) {
        for (std::uint8_t type : { 0, 15, 21, 22, 255 }) {
            SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code << ", type " << int(type));
            TxDevice device;
            // The marker bytes show that a refused build neither clears nor partly overwrites the
            // outgoing command.
            device.outgoingCommand().bytes() = { 1, 2, 3 };
            device.rules.command.rule.type = type;
            std::string output;
            EXPECT_EQ(build(device, code, &output), rc::kErrRuleTypeNotSupported);
            // A refused rule type is reported by the result code alone, whereas an unsupported
            // command code also prints a message.
            EXPECT_EQ(output, "");
            EXPECT_EQ(device.outgoingCommand().bytes(), (Bytes { 1, 2, 3 }));
        }
    }
}

TEST(CommandBuilderTest, CodeOutsideTheRequestsIsNotSupported)
{
    // Not in the table, a reply code, a metadata reply, a gap in a family.
    for (std::uint16_t code : { 0x0999, 0x8002, 0xF001, 0x0184, 0x0006, 0xFFFF }) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        TxDevice device;
        device.outgoingCommand().bytes() = { 1, 2, 3 };
        std::string output;
        EXPECT_EQ(build(device, code, &output), rc::kErrCmdNotSupported);
        // The text is compared exactly, with its line breaks before and after.
        EXPECT_EQ(output, "\nCMD Error : CMD_NOT_SUPPORTED\n");
        EXPECT_EQ(device.outgoingCommand().size(), 3u);
    }
}

TEST(CommandBuilderTest, ReplyFieldsFeedTheNextRequest)
{
    // After a 0x8002 reply with frequency 473000, 0x0082 carries it unedited.
    TxDevice device;
    setCredentials(device, "", "");
    const Bytes body { 6, 0x00, 0x07, 0x37, 0xA8, 2, 1, 3, 4, 5, 0 };
    // The reply is decoded into the same device that the builder reads from, so no copying step
    // lies between the two.
    ite::test::decodeBody(device, 0x8002, body);
    ASSERT_EQ(build(device, 0x0082), rc::kOk);
    const Bytes& bytes = device.outgoingCommand().bytes();
    // With empty credentials the body starts at 15, and the bandwidth takes one byte, so the
    // frequency is at 16 to 19.
    EXPECT_EQ((Bytes { bytes.begin() + 16, bytes.begin() + 20 }), (Bytes { 0x00, 0x07, 0x37, 0xA8 }));
}

} // namespace
