/*
 * Checks which replies the parser accepts, what it stores in the device record and what it prints.
 * Bodies are mostly made by a round trip: a filler gives every field of a source device a value,
 * encodeBody turns them into bytes, and the parsed device is encoded again for comparison, so no
 * field has to be named. The table of minimum sizes drives the tests that run over all replies
 * with a body. Committed replies cover single cases such as flags, list counts and early ends.
 * Result codes are separate from printed text: a refused reply prints nothing, and a mismatched
 * count prints a message yet succeeds.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "rc/CommandBodies.h"
#include "rc/CommandBuilder.h"
#include "rc/RcErrors.h"
#include "rc/ReplyParser.h"
#include "rc/TxDevice.h"
#include "tests/rc/RcBodyCodec.h"
#include "tests/rc/RcReplyHarness.h"
#include "tests/rc/RcTestData.h"
#include "tests/support/RcFieldFiller.h"

namespace {

using ite::TxDevice;
using ite::test::Bytes;
using ite::test::encodeBody;
using ite::test::parseCaptured;
using ite::test::rcReply;
using ite::test::replyOf;

// Every reply with a body of its own, and the size it must exceed (0: none
// beyond the 8 bytes every reply needs).
// clang-format off
const struct {
    std::uint16_t code;
    // The largest size still refused, not the smallest accepted: for 0x8002, 17 bytes are too few
    // and 18 are read.
    unsigned minimum;
} kMinimumSizes[] = {
    {0x8000, 0},   {0x8001, 22},  {0x8002, 17}, {0x8003, 17}, {0x8004, 15}, {0x8005, 14}, {0x8010, 46},
    {0x8011, 15},  {0x8012, 12},  {0x8013, 0},  {0x8100, 0},  {0x8101, 0},  {0x8102, 0},  {0x8103, 20},
    {0x8104, 0},   {0x8105, 21},  {0x8180, 0},  {0x8186, 0},  {0x8200, 8},  {0x8201, 8},  {0x8300, 107},
    {0x8301, 12},  {0x8302, 184}, {0x837F, 0},  {0x8400, 15}, {0x8401, 8},  {0x8402, 8},  {0x8403, 12},
    {0x8404, 9},   {0x8405, 8},   {0x8406, 8},  {0x8407, 8},  {0x8408, 30}, {0x8409, 0},  {0x840A, 8},
    {0x840B, 8},   {0x8440, 21},  {0x8441, 9},  {0x8500, 8},  {0x8501, 22}, {0x8502, 8},  {0x8582, 0},
    {0x8600, 8},   {0x8601, 9},   {0xF001, 13},
};
// clang-format on

// A reply of exactly `total` bytes: a length field that fits, the code, the
// rest zero but the checksum.
Bytes replyOfSize(std::uint16_t code, unsigned total)
{
    return ite::test::commandOfSize(code, total);
}

// A reply to `code` with every field given a value of its own.
Bytes filledReply(std::uint16_t code, const std::string& userName = "", const std::string& password = "")
{
    // The filler and the encoder visit the same body for the same code, so each field filled is
    // also written. The source device is local; only its bytes leave the function.
    TxDevice source;
    ite::test::RcFieldFiller filler;
    rc::visitBody(filler, source, code);
    return replyOf(code, encodeBody(source, code), userName, password);
}

TEST(ReplyParserTest, ReplyAtItsMinimumSizeIsRefusedAndOneByteMoreIsRead)
{
    for (const auto& c : kMinimumSizes) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        TxDevice device;
        // A snapshot of the fields as bytes, to show that a refused reply changes none of them.
        const Bytes before = encodeBody(device, c.code);
        // Rows with 0 have no limit of their own to test; the general limit of 8 bytes has its own
        // test below.
        if (c.minimum >= 8) {
            const auto refused = parseCaptured(device, replyOfSize(c.code, c.minimum));
            EXPECT_EQ(refused.result, rc::kErrReplyTooShort);
            EXPECT_EQ(refused.output, "");
            EXPECT_EQ(encodeBody(device, c.code), before);
        }
        // One byte above the minimum, but at least 8: a row with 0 is tried at 8 bytes, one with 8
        // at 9 and one with 22 at 23. Such a short reply still counts as read, although most of
        // its fields are missing.
        EXPECT_EQ(parseCaptured(device, replyOfSize(c.code, std::max(c.minimum + 1, 8u))).result, rc::kOk);
    }
}

// The codes stand for a reply with a body, a general reply, the metadata stream message and a code
// without a handler. The size is checked before the code is looked up, so even the last one is
// reported as too short and not as unsupported.
TEST(ReplyParserTest, ReplyBelowEightBytesIsRefusedWhateverItsCode)
{
    for (std::uint16_t code : { 0x8101, 0x8583, 0xF000, 0x8086 }) {
        TxDevice device;
        for (unsigned size = 6; size < 8; ++size) {
            const auto outcome = parseCaptured(device, replyOfSize(code, size));
            EXPECT_EQ(outcome.result, rc::kErrReplyTooShort) << std::hex << code << " " << size;
            EXPECT_EQ(outcome.output, "");
        }
    }
}

// The fields of every reply survive the trip through the parser, the reply's
// strings land in the reply security record, and a dump follows.
TEST(ReplyParserTest, EveryReplyIsReadIntoTheRecord)
{
    for (const auto& c : kMinimumSizes) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        TxDevice source;
        ite::test::RcFieldFiller filler;
        rc::visitBody(filler, source, c.code);
        const Bytes body = encodeBody(source, c.code);

        // A second device receives the reply, so equal bytes afterwards can only come from parsing
        // and not from the values the filler left in the source.
        TxDevice device;
        const auto outcome = parseCaptured(device, replyOf(c.code, body, "tx", "pw"));
        EXPECT_EQ(outcome.result, rc::kOk);
        EXPECT_EQ(encodeBody(device, c.code), body);
        EXPECT_EQ(device.replySecurity().userName.view(), "tx");
        EXPECT_EQ(device.replySecurity().password.view(), "pw");
        // These two replies are stored like the others, but their output does not begin with a
        // dump header.
        const bool dumped = c.code != 0x8000 && c.code != 0x8300;
        EXPECT_EQ(outcome.output.rfind("=== Cmd=", 0) == 0, dumped);
    }
}

TEST(ReplyParserTest, GeneralRepliesAreOnlyAcknowledged)
{
    unsigned general = 0;
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        if (!rc::isGeneralReply(static_cast<std::uint16_t>(code)))
            continue;
        ++general;
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        TxDevice device;
        char line[32];
        std::snprintf(line, sizeof line, "[RC] cmd 0x%04x OK!\n", code);
        const auto outcome = parseCaptured(device, replyOfSize(static_cast<std::uint16_t>(code), 16));
        EXPECT_EQ(outcome.result, rc::kOk);
        EXPECT_EQ(outcome.output, line);
    }
    // Without this count the loop would pass even if isGeneralReply accepted no code at all.
    EXPECT_EQ(general, 40u);

    TxDevice device; // a body behind the acknowledgement is not read
    const auto outcome = parseCaptured(device, rcReply("reply_8583_with_body"));
    EXPECT_EQ(outcome.result, rc::kOk);
    EXPECT_EQ(outcome.output, "[RC] cmd 0x8583 OK!\n");
}

// The made-up replies have 16 bytes, enough to pass the general size check, so the refusal comes
// from the code. One of them, 0x0101, is a request code, which the parser does not take for a
// reply.
TEST(ReplyParserTest, CodeWithoutHandlerIsNotSupported)
{
    for (const Bytes& reply :
        { rcReply("reply_8086_unknown"), replyOfSize(0x0101, 16), replyOfSize(0xF002, 16), replyOfSize(0x8184, 16) }) {
        TxDevice device;
        const auto outcome = parseCaptured(device, reply);
        EXPECT_EQ(outcome.result, rc::kErrCmdNotSupported) << std::hex << ite::test::codeOf(reply);
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(ReplyParserTest, MetadataStreamMessageReadsOnlyTheStrings)
{
    TxDevice device;
    const auto outcome = parseCaptured(device, rcReply("message_f000"));
    EXPECT_EQ(outcome.result, rc::kOk);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(device.replySecurity().userName.view(), "u");
    EXPECT_EQ(device.replySecurity().password.view(), "p");
    EXPECT_EQ(device.metadata.stream.version, 19);

    // The next reply's strings replace them, even when it has none.
    EXPECT_EQ(parseCaptured(device, rcReply("reply_8201_empty")).result, rc::kOk);
    // Empty strings are stored as a null data pointer, so the earlier \"u\" and \"p\" are dropped
    // and not kept from the previous message.
    EXPECT_EQ(device.replySecurity().userName.data(), nullptr);
    EXPECT_EQ(device.replySecurity().password.data(), nullptr);
}

// Passing the size check does not promise a complete body. With 18 bytes the bandwidth is there,
// but the frequency is cut and takes 0xFF as a whole instead of a partly read number; with 17
// nothing is stored.
TEST(ReplyParserTest, SizeCheckAtTheBoundary)
{
    TxDevice device;
    const auto read = parseCaptured(device, rcReply("reply_8002_18_bytes"));
    EXPECT_EQ(read.result, rc::kOk);
    EXPECT_EQ(device.transmission.parameters.bandwidth, 6);
    EXPECT_EQ(device.transmission.parameters.frequency, 0xFFu); // cut short: its fallback

    TxDevice untouched;
    const auto refused = parseCaptured(untouched, rcReply("reply_8002_17_bytes"));
    EXPECT_EQ(refused.result, rc::kErrReplyTooShort);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(untouched.transmission.parameters.bandwidth, 0);
}

TEST(ReplyParserTest, TailBehindAFlagOtherThanOneKeepsItsValues)
{
    for (const char* name : { "reply_8002_noext", "reply_8002_flag2" }) {
        SCOPED_TRACE(name);
        TxDevice device;
        // Values the parser would not produce by itself, set before the parse: both a read of the
        // tail and a reset of it would change them. The attenuation stands before the flag and is
        // read in any case.
        device.transmission.parameters.attenuation_signed = -9;
        device.transmission.parameters.TPSCellID = 0x4321;
        device.transmission.parameters.oneSeg_CodeRate = 0x42;
        ASSERT_EQ(parseCaptured(device, rcReply(name)).result, rc::kOk);
        EXPECT_EQ(device.transmission.parameters.attenuation, 5);
        EXPECT_EQ(device.transmission.parameters.attenuation_signed, -9);
        EXPECT_EQ(device.transmission.parameters.TPSCellID, 0x4321);
        EXPECT_EQ(device.transmission.parameters.oneSeg_CodeRate, 0x42);
    }
    // The counterpart with flag 1, where the same tail fields are taken from the reply.
    TxDevice device;
    ASSERT_EQ(parseCaptured(device, rcReply("reply_8002_ext")).result, rc::kOk);
    EXPECT_EQ(device.transmission.parameters.attenuation_signed, -3);
    EXPECT_EQ(device.transmission.parameters.oneSeg_CodeRate, 11);
}

// The list has two entries and the extension announces three. The mismatch is printed ahead of the
// dump, the parse still succeeds, and the two existing entries take their extension values in
// order. The message has to match the parser's wording to the letter.
TEST(ReplyParserTest, ExtensionCountAboveTheListIsReportedAndTheSurplusLeftUnread)
{
    TxDevice device;
    const auto outcome = parseCaptured(device, rcReply("reply_8404_count3"));
    EXPECT_EQ(outcome.result, rc::kOk);
    EXPECT_EQ(outcome.output.rfind("Configuration Extend2 List Size = 3 Not Equal To Configuration List Size!!\n"
                                   "=== Cmd=0x8404: User_getVideoEncConfigReply ===\n\n",
                  0),
        0u);
    const auto& list = device.media.videoEncConfigs.list;
    // Asserted before the entries are used, since a shorter list would make the indexing below
    // invalid.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name.view(), "v0");
    EXPECT_EQ(list[0].bitrateLimit, 4000);
    EXPECT_EQ(list[0].profile, 2);
    EXPECT_EQ(list[1].token.view(), "t1");
    EXPECT_EQ(list[1].height, 720);
    EXPECT_EQ(list[1].profile, 1);
    EXPECT_EQ(list[0].targetBitrateLimit, 3000);
    EXPECT_EQ(list[0].aspectRatio, 1);
    EXPECT_EQ(list[1].targetBitrateLimit, 1500);
    EXPECT_EQ(list[1].aspectRatio, 2);
}

TEST(ReplyParserTest, ExtensionCountBelowTheListGivesTheRestFallbacks)
{
    TxDevice device;
    const auto outcome = parseCaptured(device, rcReply("reply_8400_count1"));
    EXPECT_EQ(outcome.result, rc::kOk);
    EXPECT_EQ(outcome.output.rfind("VideoEncoder Configuration RateControl TargetBitrateLimit List Size = 1 Not "
                                   "Equl To Profiles List Size!!!\n",
                  0),
        0u);
    const auto& list = device.media.profiles.list;
    ASSERT_EQ(list.size(), 3);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].name.view(), "p" + std::to_string(i));
        EXPECT_EQ(list[i].audioDecUseCount, 0x77);
        // Only the first of three profiles has an extension value. The others get 0x00FF: the
        // fallback is 255 also in a field wider than one byte, not all bits set.
        EXPECT_EQ(list[i].videoEncConfigRateControlTargetBitrateLimit, i == 0 ? 0x1234 : 0x00FF);
    }
}

// The reply stops after the second string, and that is no error: the strings behind it are left
// without data, and the result stays kOk.
TEST(ReplyParserTest, ReplyEndingEarlyLeavesTheRestEmpty)
{
    TxDevice device;
    ASSERT_EQ(parseCaptured(device, rcReply("reply_8101_two_strings")).result, rc::kOk);
    const rc::DeviceInformation& info = device.system.information;
    EXPECT_EQ(info.manufactureName.view(), "mfr");
    EXPECT_EQ(info.modelName.view(), "cam");
    for (const RCString* s : { &info.firmwareVersion, &info.serialNumber, &info.hardwareId })
        EXPECT_EQ(s->data(), nullptr);
}

TEST(ReplyParserTest, RuleOfAnotherTypeHasNoParameters)
{
    TxDevice device;
    ASSERT_EQ(parseCaptured(device, rcReply("reply_8601_type21")).result, rc::kOk);
    const auto& rules = device.rules.rules.list;
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].type, 21);
    // A rule type without known parameters leaves the variant at monostate. The rule after it is
    // still read correctly, so the parser goes on at the right byte.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rules[0].parameters));
    EXPECT_EQ(rules[1].ruleToken.view(), "B");
    // std::get throws when the variant holds another alternative, so this line also checks that
    // the second rule was given the field detector's parameters.
    const auto& field = std::get<rc::FieldDetector>(rules[1].parameters);
    ASSERT_EQ(field.polygon.size(), 1);
    EXPECT_EQ(field.polygon[0].polygon_x, 5);
    EXPECT_EQ(field.metadataStreamSwitch, 1);
    EXPECT_EQ(device.rules.rules.extensionFlag, 0);
}

// A cell motion rule built into a rule command and read back from a rules
// reply made of the same bytes.
TEST(ReplyParserTest, CellMotionRuleWrittenAndReadBack)
{
    TxDevice device;
    // The offset of 15 used below holds only for empty credentials; each character of a user name
    // or password would move the rule further back.
    device.userName.clear();
    device.password.clear();
    rc::Rule& rule = device.rules.command.rule;
    rule.ruleName = RCString("cells"), rule.ruleToken = RCString("r1");
    rule.type = rc::kRuleCellMotionDetector;
    // Selects the variant alternative that belongs to the type. It has to come before std::get,
    // and the reference taken there is good only until the parameters are reset again.
    rc::resetRuleParameters(rule.parameters, rule.type);
    auto& cells = std::get<rc::CellMotionDetector>(rule.parameters);
    // The size must agree with the bytes given on the next line, here three.
    cells.minCount = 3, cells.alarmOnDelay = 1000, cells.alarmOffDelay = 2000, cells.activeCellsSize = 3;
    cells.activeCells = RCString("\xF0\x0F\x55"), cells.sensitivity = 80, cells.layoutBounds_width = 640;
    cells.layoutBounds_height = 480, cells.layoutColumns = 4, cells.layoutRows = 2, cells.metadataStreamSwitch = 1;
    rule.videoSrcToken = RCString("vs"), rule.threshold = 7, rule.motionSensitivity = 9;
    ASSERT_EQ(makeRcCommand(&device, 0x0680), rc::kOk);

    // Request body: the rule, a byte of its own, the rule's tail fields.
    const Bytes& request = device.outgoingCommand().bytes();
    // Counted from the end: the checksum (1), two one-byte fields (1 + 1) and the video source
    // token with its four length bytes and \"vs\" (4 + 2) make 9 bytes, and the request's own byte
    // is the tenth. The rule stops before that byte and the tail starts after it, so neither copy
    // contains it. Another token length would change both sums.
    const Bytes ruleBytes(request.begin() + 15, request.end() - 1 - 1 - (4 + 2) - 1 - 1);
    const Bytes tail(request.end() - 1 - (4 + 2) - 1 - 1, request.end() - 1);
    // A reply carries a list of rules, so its body begins with the count, here 1.
    Bytes body { 1 };
    body.insert(body.end(), ruleBytes.begin(), ruleBytes.end());
    body.insert(body.end(), { 1, 1 });
    body.insert(body.end(), tail.begin(), tail.end());

    TxDevice parsed;
    ASSERT_EQ(parseCaptured(parsed, replyOf(0x8601, body)).result, rc::kOk);
    ASSERT_EQ(parsed.rules.rules.list.size(), 1);
    const rc::Rule& back = parsed.rules.rules.list[0];
    EXPECT_EQ(back.ruleName.view(), "cells");
    EXPECT_EQ(back.type, rc::kRuleCellMotionDetector);
    const auto& backCells = std::get<rc::CellMotionDetector>(back.parameters);
    EXPECT_EQ(backCells.activeCells, cells.activeCells);
    EXPECT_EQ(backCells.activeCellsSize, 3);
    EXPECT_EQ(backCells.alarmOffDelay, 2000u);
    EXPECT_EQ(backCells.layoutBounds_height, 480);
    EXPECT_EQ(backCells.layoutColumns, 4);
    EXPECT_EQ(backCells.layoutRows, 2);
    EXPECT_EQ(backCells.metadataStreamSwitch, 1);
    EXPECT_EQ(back.videoSrcToken.view(), "vs");
    EXPECT_EQ(back.threshold, 7);
    EXPECT_EQ(back.motionSensitivity, 9);
}

// A count is believed even when no entries follow: all 255 are created, each with an empty token
// and 0xFF in its numbers. The second half does the same for other replies with a body of nothing
// but 0xFF, where every count and string length is as large as it can be.
TEST(ReplyParserTest, ListCountOf255WithoutDataGetsFallbacks)
{
    TxDevice device;
    ASSERT_EQ(parseCaptured(device, rcReply("reply_8201_255")).result, rc::kOk);
    ASSERT_EQ(device.io.relayOutputs.size(), 255);
    for (const rc::RelayOutput& r : device.io.relayOutputs) {
        EXPECT_EQ(r.token.data(), nullptr);
        EXPECT_EQ(r.mode, 0xFF);
        EXPECT_EQ(r.delayTime, 0xFFu);
    }

    // Lists of every kind, nested ones included, announced and absent.
    for (std::uint16_t code : { 0x8013, 0x8200, 0x8400, 0x8402, 0x8404, 0x8408, 0x8409, 0x840A, 0x840B, 0x8441, 0x8500,
             0x8502, 0x8600, 0x8601, 0x8003 }) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        TxDevice listed;
        ite::test::StdoutSilenced silenced;
        // The 56 bytes are 15 in front of the body, with both strings empty, 40 of body and the
        // checksum. The temporary reply lives until the call returns, which is long enough for the
        // pointer.
        EXPECT_EQ(parseRC(&listed, code, replyOf(code, Bytes(40, 0xFF)).data(), 56), rc::kOk);
    }
}

// Cut anywhere, and with a length field that promises more than arrived,
// every reply parses within its bytes (the sanitizers watch the reads).
TEST(ReplyParserTest, EveryReplySurvivesTruncationAtEveryLength)
{
    ite::test::StdoutSilenced silenced;
    for (const auto& c : kMinimumSizes) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        const Bytes full = filledReply(c.code, "tx", "pw");
        // One device serves all lengths of a code, so each parse also has to replace what the one
        // before it stored.
        TxDevice device;
        for (std::size_t size = 0; size <= full.size(); ++size) {
            // An exact copy for each length, so a read past the cut leaves the allocation and the
            // sanitizer sees it. Size 0 is included.
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
            // The code is passed directly because codeOf returns 0 for fewer than six bytes. The
            // length field is not adjusted, so the parser has to go by the size it is given.
            const std::uint32_t result = parseRC(&device, c.code, cut.data(), static_cast<unsigned>(size));
            ASSERT_TRUE(result == rc::kOk || result == rc::kErrReplyTooShort) << size;
            // The exact rule for acceptance: for 0x8002 the sizes 0 to 17 are refused and all from
            // 18 on are read, while a row with 0 is read from 8 bytes on.
            ASSERT_EQ(result == rc::kOk, size >= 8 && size > c.minimum) << size;
        }
    }
}

} // namespace
