/*
 * Checks the body descriptions behind rc::visitBody by sending different visitors through them: a
 * lister whose text is compared with the hand-written layouts, a sizer that shows which codes are
 * described, and a filler that supplies values for a round trip. The layouts file, the described
 * codes and the request table are held against each other, so a new request has to appear in all
 * three. The remaining tests encode or decode single bodies through a TxRC record and pin down
 * field order, optional tails and the rule variants.
 */
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "rc/CommandBodies.h"
#include "rc/RcCommand.h"
#include "tests/rc/RcBodyCodec.h"
#include "tests/rc/RcTestData.h"
#include "tests/support/RcFieldFiller.h"
#include "tests/support/RcFieldLister.h"

namespace {

using ite::test::Bytes;
using ite::test::decodeBody;
using ite::test::encodeBody;
using ite::test::rcVector;

// The hand-written layouts: code -> listing.
std::map<std::uint16_t, std::string> goldenLayouts()
{
    // A "== " header starts the listing of one code, and the lines up to the next header are
    // appended to it. Blank lines and lines starting with # are skipped. A file that cannot be
    // opened gives an empty map, which the size check in the first test catches.
    std::ifstream file(IT930X_TEST_DATA_DIR "/rc/body_layouts.txt");
    std::map<std::uint16_t, std::string> layouts;
    std::string* current = nullptr;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("== ", 0) == 0) {
            // Inserting into a std::map does not move its other entries, so the pointer stays
            // valid until the next header replaces it. The header "== 8002" gives code 0x8002, and
            // a repeated header would extend the earlier listing.
            current = &layouts[static_cast<std::uint16_t>(std::stoul(line.substr(3), nullptr, 16))];
        } else if (!line.empty() && line[0] != '#') {
            if (current != nullptr)
                *current += line + "\n";
        }
    }
    return layouts;
}

// Every code that has a body description, found by asking for all of them.
std::set<std::uint16_t> describedCodes()
{
    std::set<std::uint16_t> codes;
    TxRC rc;
    // The counter is wider than a code because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would never end. Only the result of visitBody matters here; the size that the visitor
    // gathers is not used.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        rc::FieldSizer sizer(rc::Direction::Request);
        if (rc::visitBody(sizer, rc, static_cast<std::uint16_t>(code)))
            codes.insert(static_cast<std::uint16_t>(code));
    }
    return codes;
}

TEST(CommandBodiesTest, EveryBodyMatchesItsHandWrittenLayout)
{
    const auto golden = goldenLayouts();
    ASSERT_EQ(golden.size(), 130u);
    TxRC rc;
    for (const auto& [code, layout] : golden) {
        ite::test::RcFieldLister lister;
        EXPECT_TRUE(rc::visitBody(lister, rc, code)) << std::hex << code;
        EXPECT_EQ(lister.text(), layout) << "code 0x" << std::hex << code;
    }
}

TEST(CommandBodiesTest, CommandSetIsExactlyTheDescribedRequestsAndReplies)
{
    const auto golden = goldenLayouts();
    std::set<std::uint16_t> goldenCodes, goldenRequests;
    for (const auto& entry : golden) {
        goldenCodes.insert(entry.first);
        if (!rc::isReplyCode(entry.first))
            goldenRequests.insert(entry.first);
    }
    // Comparing whole sets fails on an extra code as well as on a missing one.
    EXPECT_EQ(describedCodes(), goldenCodes);
    EXPECT_EQ(std::set<std::uint16_t>(rc::kRequestCodes.begin(), rc::kRequestCodes.end()), goldenRequests);
}

TEST(CommandBodiesTest, EveryRequestHasASpecificOrAGeneralReply)
{
    TxRC rc;
    unsigned general = 0;
    for (std::uint16_t request : rc::kRequestCodes) {
        const std::uint16_t reply = ite::RcCommand::in2outID(request);
        rc::FieldSizer sizer(rc::Direction::Reply);
        const bool specific = rc::visitBody(sizer, rc, reply);
        // Exactly one of the two must hold: a reply has a body description of its own or it is a
        // general reply. Both at once fails just as neither does.
        EXPECT_NE(specific, rc::isGeneralReply(reply)) << std::hex << reply;
        general += rc::isGeneralReply(reply);
    }
    EXPECT_EQ(general, 40u);
    for (std::uint16_t notGeneral : { 0x8000, 0x8002, 0x8086, 0x8184, 0x8582, 0xF000, 0xF001, 0x0080 })
        EXPECT_FALSE(rc::isGeneralReply(notGeneral)) << std::hex << notGeneral;
}

// Every field filled with its own value, written, read back into a fresh
// record and written again: the same bytes, all of them consumed.
TEST(CommandBodiesTest, EveryBodyRoundTrips)
{
    for (std::uint16_t code : describedCodes()) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        TxRC source;
        ite::test::RcFieldFiller filler;
        rc::visitBody(filler, source, code);
        const Bytes bytes = encodeBody(source, code);
        EXPECT_EQ(bytes.size(), ite::test::bodySize(source, code));

        TxRC copy;
        // The reader prints a message when the count of a tail differs from the size of its list,
        // so empty output shows that the writer keeps the two equal.
        testing::internal::CaptureStdout();
        EXPECT_EQ(decodeBody(copy, code, bytes), bytes.size());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(encodeBody(copy, code), bytes);
    }
}

TEST(CommandBodiesTest, RequestsCarryTheirTailWhateverTheFlag)
{
    TxRC rc;
    rc::TransmissionParameters& p = rc.transmission.parameters;
    p.bandwidth = 6, p.frequency = 473000, p.constellation = 2, p.FFT = 1, p.codeRate = 3, p.interval = 4;
    p.attenuation = 5, p.extensionFlag = 0, p.attenuation_signed = -3, p.TPSCellID = 0x1234, p.channelNum = 15;
    p.bandwidthStrapping = 7, p.TVStandard = 8, p.segmentationMode = 9, p.oneSeg_Constellation = 10;
    p.oneSeg_CodeRate = 11;
    EXPECT_EQ(encodeBody(rc, 0x0082), rcVector("body_0082"));
    p.extensionFlag = 1;
    // The 21 bytes are 11 up to and including the flag, 9 of tail and a closing zero byte. The
    // reply has no closing byte, which leaves 20 with the tail and 11 without it.
    EXPECT_EQ(encodeBody(rc, 0x0082).size(), 21u);
    // A reply carries the tail only behind a flag of 1.
    EXPECT_EQ(encodeBody(rc, 0x8002).size(), 20u);
    p.extensionFlag = 2;
    EXPECT_EQ(encodeBody(rc, 0x8002).size(), 11u);
}

TEST(CommandBodiesTest, ReplyFieldsFeedTheMatchingRequest)
{
    TxRC rc;
    // The four bytes after the bandwidth are 0x000737A8, which is 473000. Decoding and encoding
    // share one record, so the reply's value is what the request then sends.
    decodeBody(rc, 0x8002, Bytes { 6, 0x00, 0x07, 0x37, 0xA8, 2, 1, 3, 4, 5, 0 });
    const Bytes request = encodeBody(rc, 0x0082);
    EXPECT_EQ((Bytes { request.begin() + 1, request.begin() + 5 }), (Bytes { 0x00, 0x07, 0x37, 0xA8 }));
}

TEST(CommandBodiesTest, AudioEncoderRequestAndReplyOrderNameAndTokenOppositely)
{
    TxRC rc;
    rc::SetAudioEncoderConfig& set = rc.media.setAudioEncConfig;
    // Name and token get different letters because two equal strings would hide a swap.
    set.name = RCString("n"), set.token = RCString("t");
    set.useCount = 1, set.encoding = 2, set.bitrate = 3, set.sampleRate = 4, set.extra1 = 5;
    EXPECT_EQ(encodeBody(rc, 0x0487), rcVector("body_0487"));

    TxRC parsed;
    EXPECT_EQ(decodeBody(parsed, 0x8407, rcVector("body_8407")), rcVector("body_8407").size());
    ASSERT_EQ(parsed.media.audioEncConfigs.size(), 1);
    const rc::AudioEncoderConfig& element = parsed.media.audioEncConfigs[0];
    EXPECT_EQ(element.name.view(), "n");
    EXPECT_EQ(element.token.view(), "t");
    EXPECT_EQ(element.sampleRate, 4);
}

TEST(CommandBodiesTest, ImagingRequestPutsFlickerControlBeforeTheFlag)
{
    TxRC rc;
    rc::ImagingSettings& s = rc.imaging.settings;
    // A cleared string is written as its 4-byte count alone, so the shared settings start at
    // offset 4 of the request.
    s.selector.clear();
    s.extensionFlag = 1, s.flickerControl = 0xF1, s.extra1 = 0xE1, s.imageStabilizationMode = 0x15;
    const Bytes request = encodeBody(rc, 0x0380);
    const Bytes reply = encodeBody(rc, 0x8300);
    // Both share 100 bytes of settings (after the 0x0380 selector's 4).
    ASSERT_EQ(request.size(), 4 + 100 + 1 + 1 + 12u);
    ASSERT_EQ(reply.size(), 100 + 1 + 12u);
    // In the request the flicker control comes at 4 + 100 = 104, then the flag, extra1 and the
    // stabilization mode. In the reply the flag comes first, at 100, and extra1 is absent.
    EXPECT_EQ((Bytes { request.begin() + 104, request.begin() + 108 }), (Bytes { 0xF1, 0x01, 0xE1, 0x15 }));
    EXPECT_EQ((Bytes { reply.begin() + 100, reply.begin() + 103 }), (Bytes { 0x01, 0xF1, 0x15 }));
}

TEST(CommandBodiesTest, RuleOfCellMotionTypeRoundTrips)
{
    TxRC rc;
    rc::Rule& rule = rc.rules.command.rule;
    rule.type = rc::kRuleCellMotionDetector;
    // This must come before std::get, which throws when the variant does not hold the requested
    // alternative.
    rc::resetRuleParameters(rule.parameters, rule.type);
    auto& cells = std::get<rc::CellMotionDetector>(rule.parameters);
    cells.activeCells = RCString("\x01\x02\x03");
    cells.activeCellsSize = 3, cells.layoutColumns = 4, cells.layoutRows = 2;
    const Bytes bytes = encodeBody(rc, 0x0680);
    // Name, token (4 + 4 bytes "NONE" each), type, 28 + 3 parameter bytes,
    // the further byte, videoSrcToken, threshold, motionSensitivity.
    EXPECT_EQ(bytes.size(), 8u + 8 + 1 + 31 + 1 + 8 + 1 + 1);

    TxRC parsed;
    EXPECT_EQ(decodeBody(parsed, 0x0680, bytes), bytes.size());
    const auto& back = std::get<rc::CellMotionDetector>(parsed.rules.command.rule.parameters);
    EXPECT_EQ(back.activeCells, cells.activeCells);
    EXPECT_EQ(back.layoutColumns, 4);
    EXPECT_EQ(back.layoutRows, 2);
}

TEST(CommandBodiesTest, RuleWhoseParametersDoNotMatchItsTypeIsWrittenInItsTypesLayout)
{
    TxRC rc;
    rc::Rule& rule = rc.rules.command.rule;
    rule.type = rc::kRuleFieldDetector; // parameters still none
    // The type byte decides how a reader takes the bytes after it. If the empty variant were
    // written as nothing, the reader would take the following fields for field detector
    // parameters.
    const Bytes bytes = encodeBody(rc, 0x0681);
    TxRC parsed;
    EXPECT_EQ(decodeBody(parsed, 0x0681, bytes), bytes.size());
    EXPECT_TRUE(std::holds_alternative<rc::FieldDetector>(parsed.rules.command.rule.parameters));
}

} // namespace
