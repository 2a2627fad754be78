/*
 * Checks how a packet view reads, sums and validates the 184 bytes of a return channel packet.
 * Most tests start from one committed packet, copy it, change a byte or two and look at the
 * verdict. RcPacket is only a view, so the bytes behind it have to outlive it. Validity and the
 * count check are asked for separately, since one does not imply the other.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rc/RcPacket.h"
#include "rc/RcPacketBuffer.h"
#include "tests/rc/RcTestData.h"

namespace {

using ite::RcPacket;
using ite::test::Bytes;
using ite::test::rcVector;

// The sum is not cut to eight bits: 0x61 + 0x62 + 0x63 gives 0x126. A packet stores only the low
// byte of it.
TEST(RcPacketTest, ChecksumIsThePlainSum)
{
    const unsigned char abc[] = { 0x61, 0x62, 0x63 };
    EXPECT_EQ(RcPacket::checksum(abc, 3), 0x126u);
    EXPECT_EQ(RcPacket::checksum(abc, 0), 0u);
}

TEST(RcPacketTest, GoldenPacketReadsBack)
{
    const Bytes& p = rcVector("packet_0101_rx1_tx1234_seq1");
    ASSERT_EQ(p.size(), 184u);
    const RcPacket packet(p.data(), RcPacket::kSize);
    EXPECT_TRUE(packet.isValid());
    EXPECT_TRUE(packet.checkPacketCount());
    EXPECT_EQ(packet.rxID(), 1);
    EXPECT_EQ(packet.txID(), 0x1234);
    EXPECT_EQ(packet.packetCount(), 1);
    EXPECT_EQ(packet.packetIndex(), 1);
    EXPECT_EQ(packet.sequenceNumber(), 1);
    // Sixteen payload bytes put the checksum at byte 13 + 16 = 29, the one the validity table
    // alters.
    EXPECT_EQ(packet.payloadLength(), 16);
    // The checksum covers header bytes 3 to 12 as well as the payload.
    EXPECT_EQ(packet.calcChecksum(), 0x179u);
    EXPECT_EQ(Bytes(packet.payload(), packet.payload() + 16), rcVector("command_0101_empty_credentials"));
}

void refreshChecksum(Bytes& p)
{
    // Reads the payload length from the packet itself, so it must be set first. The 10 + n bytes
    // summed are header bytes 3 to 12 and the payload; at n = 169 the result lands on byte 182,
    // the last place before the end marker.
    const unsigned n = p[11] << 8 | p[12];
    p[13 + n] = static_cast<std::uint8_t>(RcPacket::checksum(p.data() + 3, 10 + n));
}

// The golden packet with one change each.
TEST(RcPacketTest, ValidityTable)
{
    const struct {
        const char* what;
        void (*change)(Bytes&);
        bool valid;
    } cases[] = {
        { "unchanged", [](Bytes&) {}, true },
        { "start marker", [](Bytes& p) { p[0] = '$'; }, false },
        { "end marker", [](Bytes& p) { p[183] = 0x0A; }, false },
        { "checksum", [](Bytes& p) { p[29] ^= 1; }, false },
        { "payload byte", [](Bytes& p) { p[20] ^= 1; }, false },
        { "receiver id is not checksummed", [](Bytes& p) { p[1] = 0x7F; }, true },
        { "filler is ignored", [](Bytes& p) { p[100] = 0x55; }, true },
        { "payload 169 with its checksum", [](Bytes& p) { p[12] = 169, refreshChecksum(p); }, true },
        { "payload 170", [](Bytes& p) { p[12] = 170; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because rcVector hands out a reference to data all tests share.
        Bytes p = rcVector("packet_0101_rx1_tx1234_seq1");
        c.change(p);
        EXPECT_EQ(RcPacket(p.data(), RcPacket::kSize).isValid(), c.valid);
    }
}

TEST(RcPacketTest, DegenerateViewsAreInvalidWithoutReadingPastThem)
{
    const Bytes& p = rcVector("packet_0101_rx1_tx1234_seq1");
    EXPECT_FALSE(RcPacket(nullptr, RcPacket::kSize).isValid());
    EXPECT_FALSE(RcPacket(p.data(), 0).isValid());
    // Too short for the header, and too short for the checksum the header
    // announces: under AddressSanitizer a read past the view would show.
    const Bytes head(p.begin(), p.begin() + 12);
    EXPECT_FALSE(RcPacket(head.data(), 12).isValid());
    // Here the length field still says 16, which puts the checksum at byte 29, one past the 29
    // bytes kept. The last byte becomes the end marker's value, so the view at least ends like a
    // packet.
    Bytes cut(p.begin(), p.begin() + 29);
    cut.back() = 0x0D;
    EXPECT_FALSE(RcPacket(cut.data(), 29).isValid());
    // On a view this short the sum stops at its end: of bytes 3 to 12 only the nine up to byte 11
    // are there.
    EXPECT_EQ(RcPacket(head.data(), 12).calcChecksum(), RcPacket::checksum(head.data() + 3, 9));
}

// The index counts from 1 up to and including the count, so 0 is refused in either place. The
// checksum is not refreshed after the change, and the check does not depend on it.
TEST(RcPacketTest, PacketCountTable)
{
    const struct {
        std::uint8_t count, index;
        bool ok;
    } cases[] = { { 1, 1, true }, { 3, 2, true }, { 3, 3, true }, { 2, 3, false }, { 0, 0, false }, { 2, 0, false },
        { 0, 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << int(c.count) << " index " << int(c.index));
        Bytes p = rcVector("packet_0101_rx1_tx1234_seq1");
        p[6] = c.count;
        p[8] = c.index;
        EXPECT_EQ(RcPacket(p.data(), RcPacket::kSize).checkPacketCount(), c.ok);
    }
}

// A new buffer is all zero, and packet() points into it past the four header bytes without
// copying, so a later write to the buffer shows through the view.
TEST(RcPacketTest, BufferViewStartsAfterTheTransportHeader)
{
    ite::RcPacketBuffer buffer;
    for (unsigned char b : buffer.bytes)
        EXPECT_EQ(b, 0);
    buffer.bytes[4] = '#';
    const RcPacket packet = buffer.packet();
    EXPECT_EQ(packet.size(), 184);
    EXPECT_EQ(packet.data(), buffer.bytes.data() + 4);
    EXPECT_EQ(packet.data()[0], '#');
}

} // namespace
