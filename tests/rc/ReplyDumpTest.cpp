/*
 * Compares the text printed for parsed replies with what is expected, character by character where
 * a whole dump is known. Replies go through parseCaptured, which runs the parser and returns both
 * its result and its standard output; other tests call a dump function directly on a record they
 * set up. The expected texts come from committed files or are built with header, the line that
 * opens and closes every framed dump. General replies are the exception and print one line without
 * a frame.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "rc/ReplyDump.h"
#include "rc/TxDevice.h"
#include "tests/rc/RcReplyHarness.h"
#include "tests/rc/RcTestData.h"

namespace {

using ite::TxDevice;
using ite::test::parseCaptured;
using ite::test::rcReply;
using ite::test::rcText;

// The code is passed as text and must be written the way the dump prints it, in lower case
// hexadecimal without the 0x. The blank line after the title belongs to the header, at the end of
// a dump too.
std::string header(const char* code, const char* name)
{
    return std::string("=== Cmd=0x") + code + ": " + name + " ===\n\n";
}

// Each reply parsed and dumped, against its dump written by hand.
TEST(ReplyDumpTest, GoldenDumps)
{
    const struct {
        const char* reply;
        const char* dump;
    } cases[] = {
        { "reply_8105", "dump_8105.txt" }, // the exemplar
        { "reply_8002_ext", "dump_8002_ext.txt" }, // hexadecimal and signed fields, a tail
        { "reply_8002_noext", "dump_8002_noext.txt" },
        { "reply_8001_noext", "dump_8001_noext.txt" }, // a space before every newline
        { "reply_8003", "dump_8003.txt" }, // register values
        { "reply_8101", "dump_8101.txt" }, // label.stringLength, an empty text
        { "reply_8601_line_and_cells", "dump_8601.txt" }, // star titles, active cells, per-rule tails
        { "reply_8409", "dump_8409.txt" }, // resolutions and aspect ratios
    };
    // A new device for each row keeps fields filled by one reply out of the next dump. The
    // comparison covers the whole output, so tabs, trailing spaces and any extra line count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        TxDevice device;
        const auto outcome = parseCaptured(device, rcReply(c.reply));
        EXPECT_EQ(outcome.result, 0u);
        EXPECT_EQ(outcome.output, rcText(c.dump));
    }
}

// Flag 2 must give the same dump as flag 0 apart from the printed value, so the expected text is
// the committed one with that single field changed. The 18 characters replaced are the 13 of the
// name, two tabs and \"= 0\"; if the field were not found, replace would throw.
TEST(ReplyDumpTest, FlagOtherThanOnePrintsNoExtension)
{
    TxDevice device;
    std::string expected = rcText("dump_8002_noext.txt");
    expected.replace(expected.find("extensionFlag\t\t= 0"), 18, "extensionFlag\t\t= 2");
    EXPECT_EQ(parseCaptured(device, rcReply("reply_8002_flag2")).output, expected);
}

TEST(ReplyDumpTest, EmptyTextPrintsItsLengthAndNothingAfterTheEquals)
{
    TxDevice device;
    const std::string output = parseCaptured(device, rcReply("reply_8105_empty_text")).output;
    // The closing header is part of the searched text, which proves that nothing is printed
    // between the empty value and the end of the dump.
    EXPECT_NE(output.find("\n    text stringLength\t= 0\n    text stringData\t= \n=== Cmd=0x8105"), std::string::npos)
        << output;
}

// The size line is the entire body: with no entries, neither a separator nor a list frame may
// appear between the two headers.
TEST(ReplyDumpTest, EmptyListPrintsItsSizeAndNoSeparator)
{
    TxDevice device;
    const char* name = "User_getRelayOutputsReply";
    EXPECT_EQ(parseCaptured(device, rcReply("reply_8201_empty")).output,
        header("8201", name) + "    relayOutputListSize\t= 0\n" + header("8201", name));
}

// Both calls share one capture, so the test also fixes that each line ends in its own newline. The
// code comes from the argument and is printed in lower case.
TEST(ReplyDumpTest, GeneralReplyIsOneLine)
{
    TxRC record;
    testing::internal::CaptureStdout();
    User_getGeneralReply(&record, 0x8484);
    User_getGeneralReply(&record, 0xF081);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[RC] cmd 0x8484 OK!\n[RC] cmd 0xf081 OK!\n");
}

// Two kinds of text are covered: one with a counted length that holds a NUL, and one in a fixed
// field. The first must not stop at the NUL, and the second must stop at the field's 32 characters
// although no NUL ends it.
TEST(ReplyDumpTest, StringsArePrintedByTheirLength)
{
    TxRC record;
    record.system.hostName.hostName.set(reinterpret_cast<const unsigned char*>("a\0b"), 3);
    record.transmission.siPsi.networkName.fill('x'); // no NUL in the field
    testing::internal::CaptureStdout();
    User_getHostnameReply(&record, 0x8102);
    User_getSiPsiTableReply(&record, 0x8010);
    const std::string output = testing::internal::GetCapturedStdout();
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; as a plain C string it would
    // end at the NUL and the search would match too little.
    EXPECT_NE(output.find("    hostName.stringLength\t= 3\n    hostName.stringData\t\t= a\0b\n"s), std::string::npos);
    EXPECT_NE(output.find("= " + std::string(32, 'x') + "\n"), std::string::npos);
}

// Every dump function, on a fresh record and with a code of the caller's:
// the same header first and last, carrying that code.
TEST(ReplyDumpTest, EveryDumpIsFramedByItsHeader)
{
    // The name is the one printed, which is not always the function's own: User_systemRebootReply
    // prints User_systemReboot.
    const struct {
        void (*dump)(TxRC*, unsigned short);
        const char* name;
    } dumps[] = {
        { User_getTransmissionParameterCapabilitiesReply, "User_getTransmissionParameterCapabilitiesReply" },
        { User_getTransmissionParameterReply, "User_getTransmissionParameterReply" },
        { User_getHwRegisterValuesReply, "User_getHwRegisterValuesReply" },
        { User_getAdvanceOptionsReply, "User_getAdvanceOptionsReply" },
        { User_getTPSInfoReply, "User_getTPSInfoReply" },
        { User_getSiPsiTableReply, "User_getSiPsiTableReply" },
        { User_getNitLocationReply, "User_getNitLocationReply" },
        { User_getSdtServiceReply, "User_getSdtServiceReply" },
        { User_getEITInfoReply, "User_getEITInfoReply" },
        { User_getDeviceCapabilityReply, "User_getDeviceCapabilityReply" },
        { User_getDeviceInformationReply, "User_getDeviceInformationReply" },
        { User_getHostnameReply, "User_getHostnameReply" },
        { User_getSystemDateAndTimeReply, "User_getSystemDateAndTimeReply" },
        { User_getSystemLogReply, "User_getSystemLogReply" },
        { User_getOSDInfoReply, "User_getOSDInfoReply" },
        { User_systemRebootReply, "User_systemReboot" },
        { User_upgradeSystemFirmwareReply, "User_upgradeSystemFirmwareReply" },
        { User_getDigitalInputsReply, "User_getDigitalInputsReply" },
        { User_getRelayOutputsReply, "User_getRelayOutputsReply" },
        { User_getStatusReply, "User_getStatusReply" },
        { User_getOptionsReply, "User_getOptionsReply" },
        { User_getUserDefinedSettingsReply, "User_getUserDefinedSettingsReply" },
        { User_getProfilesReply, "User_getProfilesReply" },
        { User_getVideoSrcReply, "User_getVideoSrcReply" },
        { User_getVideoSrcConfigReply, "User_getVideoSrcConfigReply" },
        { User_getGuaranteedEncsReply, "User_getGuaranteedEncsReply" },
        { User_getVideoEncConfigReply, "User_getVideoEncConfigReply" },
        { User_getAudioSourcesReply, "User_getAudioSourcesReply" },
        { User_getAudioSourceConfigReply, "User_getAudioSourceConfigReply" },
        { User_getAudioEncConfigReply, "User_getAudioEncConfigReply" },
        { User_getVideoSrcConfigOptionsReply, "User_getVideoSrcConfigOptionsReply" },
        { User_getVideoEncConfigOptionsReply, "User_getVideoEncConfigOptionsReply" },
        { User_getAudioSrcConfigOptionsReply, "User_getAudioSrcConfigOptionsReply" },
        { User_getAudioEncConfigOptionsReply, "User_getAudioEncConfigOptionsReply" },
        { User_getVideoOSDConfigReply, "User_getVideoOSDConfigReply" },
        { User_getVideoPrivateAreaReply, "User_getVideoPrivateAreaReply" },
        { User_getPTZConfigReply, "User_getPTZConfigReply" },
        { User_getPTZStatusReply, "User_getPTZStatusReply" },
        { User_getPresetsReply, "User_getPresetsReply" },
        { User_setPresetReply, "User_setPresetReply" },
        { User_getSupportedRulesReply, "User_getSupportedRulesReply" },
        { User_getRulesReply, "User_getRulesReply" },
        { User_getMetadataSettingsReply, "User_getMetadataSettingsReply" },
    };
    // Pins the number of rows, so one dropped by mistake does not go unnoticed.
    ASSERT_EQ(std::size(dumps), 43u);
    for (const auto& d : dumps) {
        SCOPED_TRACE(d.name);
        TxRC record;
        testing::internal::CaptureStdout();
        // The code 0xBEEF belongs to none of these replies, so finding it in the header shows that
        // the dump prints its argument and not a constant.
        d.dump(&record, 0xBEEF);
        const std::string output = testing::internal::GetCapturedStdout();
        const std::string h = header("beef", d.name);
        // Stops the test when the output is no longer than two headers. Without that, the lengths
        // computed below could wrap, or one header could be counted as both the first and the
        // last.
        ASSERT_GT(output.size(), 2 * h.size());
        EXPECT_EQ(output.substr(0, h.size()), h);
        EXPECT_EQ(output.substr(output.size() - h.size()), h);
        // Between them, field lines only: indented, or list and rule framing.
        const std::string body = output.substr(h.size(), output.size() - 2 * h.size());
        // Walks the body line by line. A last line without a newline fails the assertion, which
        // also keeps npos out of the arithmetic. Calling rfind with position 0 tests for a prefix
        // only.
        for (std::size_t start = 0; start < body.size();) {
            const std::size_t end = body.find('\n', start);
            ASSERT_NE(end, std::string::npos);
            const std::string line = body.substr(start, end - start);
            EXPECT_TRUE(
                line.rfind("    ", 0) == 0 || line.rfind("---", 0) == 0 || line.rfind("***", 0) == 0 || line.empty())
                << line;
            start = end + 1;
        }
    }
}

} // namespace
