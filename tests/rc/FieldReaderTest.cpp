/*
 * Checks what decoding a body leaves in a TxRC record when the data are short, inconsistent or
 * carry no tail. Missing fields get a fallback that depends on their type, and lists keep the size
 * the message announced. A plain tail without flag 1 leaves the old values alone, while tail
 * fields inside list elements are set to fallbacks. Several tests encode a valid body first and
 * then change its count byte, because the writer itself produces matching counts.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/rc/RcBodyCodec.h"

namespace {

using ite::test::Bytes;
using ite::test::decodeBody;
using ite::test::encodeBody;

// Decodes with standard output captured; returns what was printed.
std::string decodeQuietly(TxRC& rc, std::uint16_t code, const Bytes& body)
{
    // The number of bytes consumed is dropped here; tests that need it call decodeBody themselves.
    testing::internal::CaptureStdout();
    decodeBody(rc, code, body);
    return testing::internal::GetCapturedStdout();
}

TEST(FieldReaderTest, ShortBodyGivesFallbacksByType)
{
    // bandwidth, the 4 frequency bytes, then nothing.
    const Bytes body { 0x06, 0x00, 0x07, 0x37, 0xA8 };
    TxRC rc;
    // A value from before the decoding, to show that a missing field is overwritten by its
    // fallback and not kept.
    rc.transmission.parameters.constellation = 9;
    decodeBody(rc, 0x8002, body);
    const rc::TransmissionParameters& p = rc.transmission.parameters;
    EXPECT_EQ(p.bandwidth, 6);
    EXPECT_EQ(p.frequency, 473000u);
    EXPECT_EQ(p.constellation, 0xFF);
    EXPECT_EQ(p.extensionFlag, 0); // flags fall back to 0: the tail stays as it was

    TxRC caps;
    // Too few bytes are left for the 4-byte frequencyMin. It becomes 0xFF and not a number made
    // from the bytes that are there.
    decodeBody(caps, 0x8001, Bytes { 0x01, 0x00, 0x02, 0xBF });
    EXPECT_EQ(caps.transmission.capabilities.frequencyMin, 0xFFu);

    TxRC sdt;
    decodeBody(sdt, 0x8012, Bytes {});
    // The fallback for a 16-bit field is 255, not a value with all bits set.
    EXPECT_EQ(sdt.transmission.sdt.serviceID, 0x00FF);
    EXPECT_EQ(sdt.transmission.sdt.serviceName.data(), nullptr);

    TxRC presets; // int16 positions fall back to 0xFF
    decodeBody(presets, 0x8502, Bytes { 1, 0, 0, 0, 0, 0, 0, 0, 0 });
    ASSERT_EQ(presets.ptz.presets.list.size(), 1);
    EXPECT_EQ(presets.ptz.presets.list[0].panPosition, 0xFF);

    TxRC adv; // int8 falls back to 0x7F
    // The data end right after SIPSITableDuration, so that field still gets its 7 and the one read
    // after it falls back.
    decodeBody(adv, 0x8004, Bytes { 0, 1, 0, 2, 3, 4, 0, 5, 1, 0, 6, 0, 7 });
    EXPECT_EQ(adv.transmission.advanceOptions.frameRateAdjustment, 0x7F);
    EXPECT_EQ(adv.transmission.advanceOptions.SIPSITableDuration, 7);

    TxRC si; // bytes[k] fall back to 0xFF in every byte
    // Three 16-bit values come first, which leaves the single byte 'x' for the network name. It is
    // dropped, because a short fixed-size field is filled as a whole.
    decodeBody(si, 0x8010, Bytes { 0, 1, 0, 2, 0, 3, 'x' });
    EXPECT_EQ(si.transmission.siPsi.networkName[0], 0xFF);
    EXPECT_EQ(si.transmission.siPsi.networkName[31], 0xFF);
}

TEST(FieldReaderTest, PlainTailKeepsItsValuesWithoutFlagOne)
{
    for (std::uint8_t flag : { 0, 2 }) {
        TxRC rc;
        rc.transmission.parameters.attenuation_signed = -9;
        rc.transmission.parameters.TPSCellID = 0x4321;
        // The bytes after the flag are a valid start of a tail, 0xFD for -3 and then 0x1234. They
        // are present on purpose: the flag, not the end of the data, must keep them from being
        // read.
        const Bytes body { 6, 0, 7, 0x37, 0xA8, 2, 1, 3, 4, 5, flag, 0xFD, 0x12, 0x34 };
        decodeBody(rc, 0x8002, body);
        EXPECT_EQ(rc.transmission.parameters.extensionFlag, flag);
        EXPECT_EQ(rc.transmission.parameters.attenuation_signed, -9);
        EXPECT_EQ(rc.transmission.parameters.TPSCellID, 0x4321);
    }
}

// A reply body of `elements` video encoder configurations with flag 1 and an
// extension count of `count`, each element's extension values 0x0A0A, 0x0B0B.
Bytes videoEncoderReply(std::uint8_t elements, std::uint8_t count)
{
    TxRC source;
    source.media.videoEncConfigs.list.reset(elements);
    source.media.videoEncConfigs.extensionFlag = 1;
    for (rc::VideoEncoderConfig& c : source.media.videoEncConfigs.list)
        c.targetBitrateLimit = 0x0A0A, c.aspectRatio = 0x0B0B;
    Bytes body = encodeBody(source, 0x8404);
    // The body ends with the count byte and 4 bytes for each element. With 2 elements the count is
    // therefore 9 bytes from the end.
    body[body.size() - 1 - 4u * elements] = count;
    // Runs only when the count exceeds the number of elements. The added values differ from those
    // of the real elements, so reading them into the list by mistake would show.
    for (unsigned extra = elements; extra < count; ++extra)
        body.insert(body.end(), { 0x0C, 0x0C, 0x0D, 0x0D });
    return body;
}

TEST(FieldReaderTest, ElementTailCountTable)
{
    const std::string message = "Configuration Extend2 List Size = %u Not Equal To Configuration List Size!!\n";
    auto printed = [&](unsigned c) {
        std::string s = message;
        // The lambda returns by value, so the reference to the local string that replace gives
        // back is copied before the string goes away.
        return s.replace(s.find("%u"), 2, std::to_string(c));
    };
    const struct {
        const char* what;
        std::uint8_t elements, count;
        // Number of leading elements that receive real extension values: the smaller of elements
        // and count.
        unsigned withData;
        std::string output;
    } cases[] = {
        { "equal", 2, 2, 2, "" },
        { "more than the list: extra data unread", 2, 3, 2, printed(3) },
        { "fewer than the list: the rest fall back", 3, 1, 1, printed(1) },
        { "none", 2, 0, 0, printed(0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TxRC rc;
        EXPECT_EQ(decodeQuietly(rc, 0x8404, videoEncoderReply(c.elements, c.count)), c.output);
        // The list keeps the size given at its start; the count of the extension never changes it.
        ASSERT_EQ(rc.media.videoEncConfigs.list.size(), c.elements);
        for (unsigned i = 0; i < c.elements; ++i) {
            const bool read = i < c.withData;
            // With 3 elements and a count of 1, element 0 gets 0x0A0A while elements 1 and 2 get
            // 0x00FF.
            EXPECT_EQ(rc.media.videoEncConfigs.list[i].targetBitrateLimit, read ? 0x0A0A : 0x00FF) << i;
            EXPECT_EQ(rc.media.videoEncConfigs.list[i].aspectRatio, read ? 0x0B0B : 0x00FF) << i;
        }
    }
}

TEST(FieldReaderTest, ElementTailWithoutFlagOneFallsBackInEveryElement)
{
    TxRC source;
    source.ptz.configs.extensionFlag = 0;
    const Bytes body = encodeBody(source, 0x8500);
    TxRC rc;
    // The list starts with a size other than the message's, so the size of 2 below must come from
    // the decoding.
    rc.ptz.configs.list.reset(1);
    EXPECT_EQ(decodeQuietly(rc, 0x8500, body), "");
    ASSERT_EQ(rc.ptz.configs.list.size(), 2);
    for (const rc::PtzConfig& c : rc.ptz.configs.list) {
        EXPECT_EQ(c.name.view(), "NONE");
        // A null pointer means an empty string, the fallback for text, and not the "NONE" that the
        // names carry.
        EXPECT_EQ(c.videoSrcToken.data(), nullptr);
    }
}

TEST(FieldReaderTest, ProfilesTailReportsItsOwnMessage)
{
    TxRC source;
    source.media.profiles.list.reset(3);
    source.media.profiles.extensionFlag = 1;
    for (rc::Profile& p : source.media.profiles.list)
        p.videoEncConfigRateControlTargetBitrateLimit = 0x1234;
    Bytes body = encodeBody(source, 0x8400);
    // Each of the 3 elements has a 2-byte value here, so the count is 6 + 1 = 7 bytes from the
    // end. Setting it to 1 leaves the last two profiles without a value.
    body[body.size() - 7] = 1;
    TxRC rc;
    EXPECT_EQ(decodeQuietly(rc, 0x8400, body),
        "VideoEncoder Configuration RateControl TargetBitrateLimit List Size = 1 Not Equl To Profiles List "
        "Size!!!\n");
    EXPECT_EQ(rc.media.profiles.list[0].videoEncConfigRateControlTargetBitrateLimit, 0x1234);
    EXPECT_EQ(rc.media.profiles.list[1].videoEncConfigRateControlTargetBitrateLimit, 0x00FF);
    EXPECT_EQ(rc.media.profiles.list[2].videoEncConfigRateControlTargetBitrateLimit, 0x00FF);
}

TEST(FieldReaderTest, RuleOfUnknownTypeHasNoParameters)
{
    // Two rules: type 21 with nothing after its type, then a field detector
    // with one point; flag 0.
    const Bytes body { 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 'A', 21, 0, 0, 0, 1, 'b', 0, 0, 0, 1, 'B', 17, 1, 0, 5, 0, 6, 1,
        0 };
    TxRC rc;
    // Type 21 takes no bytes for parameters, so the next rule starts directly after its type byte.
    // Reading it is allowed, although the builder refuses to send that type.
    EXPECT_EQ(decodeBody(rc, 0x8601, body), body.size());
    ASSERT_EQ(rc.rules.rules.list.size(), 2);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rc.rules.rules.list[0].parameters));
    EXPECT_EQ(rc.rules.rules.list[1].ruleName.view(), "b");
    // The parameter bytes after type 17 are a count of 1, the point 5 and 6 in two bytes each, and
    // the switch. The last byte of the body is the flag.
    const auto& field = std::get<rc::FieldDetector>(rc.rules.rules.list[1].parameters);
    ASSERT_EQ(field.polygon.size(), 1);
    EXPECT_EQ(field.polygon[0].polygon_x, 5);
    EXPECT_EQ(field.polygon[0].polygon_y, 6);
    EXPECT_EQ(field.metadataStreamSwitch, 1);
    EXPECT_EQ(rc.rules.rules.list[1].threshold, 0xFF); // no tail: fallbacks
}

TEST(FieldReaderTest, ListCountBeyondTheDataKeepsTheAnnouncedSize)
{
    TxRC rc;
    // Three outputs are announced, but the data end after the first one's mode. The rest of that
    // element and the two others are made of fallbacks.
    decodeBody(rc, 0x8201, Bytes { 3, 0, 0, 0, 1, 't', 7 });
    ASSERT_EQ(rc.io.relayOutputs.size(), 3);
    EXPECT_EQ(rc.io.relayOutputs[0].token.view(), "t");
    EXPECT_EQ(rc.io.relayOutputs[0].mode, 7);
    EXPECT_EQ(rc.io.relayOutputs[0].delayTime, 0xFFu);
    EXPECT_EQ(rc.io.relayOutputs[2].token.data(), nullptr);
    EXPECT_EQ(rc.io.relayOutputs[2].idleState, 0xFF);

    TxRC registers; // four values announced, two present
    decodeBody(registers, 0x8003, Bytes { 4, 0x10, 0x20 });
    ASSERT_EQ(registers.transmission.hwRegisters.registerValues.size(), 4);
    // The first value is 0xFF although 0x10 is there: the register values are taken all together
    // or not at all.
    EXPECT_EQ(registers.transmission.hwRegisters.registerValues[0], 0xFF);
}

TEST(FieldReaderTest, EmptyStringIsEmptyNotNone)
{
    TxRC rc;
    // Confirms the starting text, without which the checks below could pass on a string that was
    // empty from the start.
    ASSERT_EQ(rc.system.log.systemLog.view(), "NONE");
    decodeBody(rc, 0x8104, Bytes { 0, 0, 0, 0 });
    EXPECT_EQ(rc.system.log.systemLog.length(), 0u);
    EXPECT_EQ(rc.system.log.systemLog.data(), nullptr);
}

} // namespace
