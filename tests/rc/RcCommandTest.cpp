/*
 * Checks how commands are mapped from request to reply codes, split into packets and joined again.
 * Commands come from commandOf, and mkPackets numbers their packets from a SendSequence, so the
 * numbers a test sees depend on what that sequence has already handed out. For the way back,
 * packets come from mkPackets or from packetOf, which lays out the bytes by hand, so an error
 * shared by splitting and joining still shows. A receiving RcCommand keeps its partial bytes
 * between addPacket calls, which makes the packet order in each table row part of the case.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rc/RcCommand.h"
#include "tests/rc/RcTestData.h"
#include "tests/support/RcCommandBytes.h"

namespace {

using ite::RcCommand;
using ite::RcPacketBuffer;
using ite::SendSequence;
using ite::test::Bytes;
using ite::test::rcVector;

// A well-formed command of `total` bytes, checksum included.
Bytes commandOf(std::size_t total, std::uint8_t fill = 0)
{
    Bytes c = ite::test::commandOfSize(0x8101, total);
    // A running pattern fills bytes 7 to total - 2, so a shifted or repeated piece changes the
    // command. The last byte is left to the checksum, and seal has to run after the pattern
    // because the sum depends on it. At 7 bytes the loop does nothing.
    for (std::size_t i = 7; i + 1 < total; ++i)
        c[i] = static_cast<std::uint8_t>(i + fill);
    ite::test::seal(c);
    return c;
}

RcCommand toCommand(const Bytes& bytes)
{
    RcCommand command;
    command.bytes() = bytes;
    return command;
}

// A packet built here, independently of mkPackets.
RcPacketBuffer packetOf(
    std::uint16_t count, std::uint16_t index, const Bytes& payload, std::size_t offset = 0, std::size_t n = 169)
{
    RcPacketBuffer buffer;
    unsigned char* p = buffer.rcBytes();
    // The last piece may be short: 250 bytes at offset 169 leave n = 81. The offset must not
    // exceed the payload size, or the unsigned subtraction wraps.
    n = std::min(n, payload.size() - offset);
    // In order: receiver id, transmitter id, packet count, index, sequence number and payload
    // length, each stored high byte first in bytes 1 to 12.
    const std::uint16_t words[] = { 0x0001, 0x1234, count, index, 0x0042, static_cast<std::uint16_t>(n) };
    p[0] = '#';
    for (unsigned i = 0; i < 6; ++i)
        p[1 + 2 * i] = words[i] >> 8, p[2 + 2 * i] = words[i] & 0xFF;
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), n, p + 13);
    unsigned sum = 0;
    // The sum skips the start marker and the receiver id. Its low eight bits go right behind the
    // payload: at byte 182 for a full 169, just before the end marker at 183.
    for (std::size_t i = 3; i < 13 + n; ++i)
        sum += p[i];
    p[13 + n] = static_cast<unsigned char>(sum);
    p[183] = 0x0D;
    return buffer;
}

// Ordinary requests gain the top bit. Codes from 0xE001 gain 0x1000 instead, while 0xE000 itself
// stays as it is.
TEST(RcCommandTest, ReplyCodesTable)
{
    // clang-format off
    const struct {
        std::uint16_t request, reply;
    } cases[] = {
        {0x0000, 0x8000}, {0x0002, 0x8002}, {0x0484, 0x8484}, {0x7FFF, 0xFFFF},
        {0xE000, 0xE000}, {0xE001, 0xF001}, {0xE081, 0xF081},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(RcCommand::in2outID(c.request), c.reply) << std::hex << c.request;
}

TEST(RcCommandTest, WellFormedTable)
{
    auto badChecksum = commandOf(20);
    badChecksum.back() ^= 1;
    // The byte is added after sealing, so the length field still says 19 while 21 bytes are
    // present, where 20 would fit.
    auto longerThanL = commandOf(20);
    longerThanL.push_back(0);
    const struct {
        const char* what;
        Bytes bytes;
        bool ok;
    } cases[] = {
        { "smallest", commandOf(7), true },
        { "golden query", rcVector("command_0101_empty_credentials"), true },
        { "six bytes", Bytes { 0, 0, 0, 5, 1, 5 }, false },
        { "empty", Bytes {}, false },
        { "bad checksum", badChecksum, false },
        { "size not L + 1", longerThanL, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCommand(c.bytes).isWellFormed(), c.ok) << c.what;
}

TEST(RcCommandTest, SplitsIntoPacketsOf169)
{
    const struct {
        std::size_t size;
        std::vector<unsigned> payloads;
    } cases[] = {
        { 7, { 7 } },
        { 169, { 169 } },
        { 170, { 169, 1 } },
        { 338, { 169, 169 } },
        { 339, { 169, 169, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes bytes = commandOf(c.size);
        SendSequence sequence(0x1234);
        // The vector starts with five buffers, more than any row needs, so mkPackets has to shrink
        // it as well as clear what an earlier use left behind.
        std::vector<RcPacketBuffer> out(5);
        out[0].bytes[0] = 0x47; // stale content of a reused buffer
        toCommand(bytes).mkPackets(sequence, 7, out);
        // Asserted rather than expected, because the loop below indexes the row's payloads by
        // packet.
        ASSERT_EQ(out.size(), c.payloads.size());
        std::size_t offset = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const ite::RcPacket packet = out[i].packet();
            EXPECT_TRUE(packet.isValid());
            EXPECT_EQ(out[i].bytes[0], 0); // transport header left to the device
            EXPECT_EQ(packet.rxID(), 7);
            EXPECT_EQ(packet.txID(), 0x1234);
            EXPECT_EQ(packet.packetCount(), c.payloads.size());
            EXPECT_EQ(packet.packetIndex(), i + 1);
            EXPECT_EQ(packet.sequenceNumber(), i + 1);
            ASSERT_EQ(packet.payloadLength(), c.payloads[i]);
            EXPECT_EQ(Bytes(packet.payload(), packet.payload() + c.payloads[i]),
                Bytes(bytes.begin() + offset, bytes.begin() + offset + c.payloads[i]));
            offset += c.payloads[i];
        }
    }
}

// The first four bytes of a buffer are the transport header and stay zero; the 184 behind them
// must equal the committed packet, filler included.
TEST(RcCommandTest, GoldenPacket)
{
    SendSequence sequence(0x1234);
    std::vector<RcPacketBuffer> out;
    toCommand(rcVector("command_0101_empty_credentials")).mkPackets(sequence, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Bytes(out[0].bytes.begin(), out[0].bytes.begin() + 4), Bytes(4, 0));
    EXPECT_EQ(Bytes(out[0].bytes.begin() + 4, out[0].bytes.end()), rcVector("packet_0101_rx1_tx1234_seq1"));
}

// A command that fails its check leaves the output vector as it was and takes no sequence number,
// so the next good command would still start at 1.
TEST(RcCommandTest, MalformedCommandIsNotSplit)
{
    Bytes bad = commandOf(200);
    bad.back() ^= 1;
    SendSequence sequence(1);
    std::vector<RcPacketBuffer> out(1);
    out[0].bytes[10] = 0x55;
    toCommand(bad).mkPackets(sequence, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[10], 0x55);
    EXPECT_EQ(sequence.counter(), 0);
}

TEST(RcCommandTest, SequenceContinuesAcrossCommandsAndWraps)
{
    SendSequence sequence(9);
    std::vector<RcPacketBuffer> out;
    toCommand(commandOf(20)).mkPackets(sequence, 1, out);
    EXPECT_EQ(out[0].packet().sequenceNumber(), 1);
    toCommand(commandOf(20)).mkPackets(sequence, 1, out);
    EXPECT_EQ(out[0].packet().sequenceNumber(), 2);

    // Moves the counter to just below its limit. The 400-byte command then needs three packets
    // (169 + 169 + 62), numbered 65535, 0 and 1, so the wrap falls inside one command and 0 is not
    // skipped.
    while (sequence.counter() != 65534)
        sequence.next();
    toCommand(commandOf(400)).mkPackets(sequence, 1, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].packet().sequenceNumber(), 65535);
    EXPECT_EQ(out[1].packet().sequenceNumber(), 0);
    EXPECT_EQ(out[2].packet().sequenceNumber(), 1);
}

// The sizes lie around the packet limit: 507 is exactly three full packets, and 1000 needs six,
// the last with 155 bytes. Each packet must be accepted, also while the command is still
// incomplete.
TEST(RcCommandTest, ReassemblesWhatItSplits)
{
    for (std::size_t size : { 7u, 168u, 169u, 170u, 507u, 1000u }) {
        SCOPED_TRACE(size);
        const Bytes bytes = commandOf(size);
        SendSequence sequence(0x1234);
        std::vector<RcPacketBuffer> out;
        toCommand(bytes).mkPackets(sequence, 1, out);
        RcCommand in;
        for (const RcPacketBuffer& packet : out)
            EXPECT_TRUE(in.addPacket(packet.packet()));
        EXPECT_EQ(in.bytes(), bytes);
    }
}

TEST(RcCommandTest, ReassemblyTable)
{
    const Bytes two = commandOf(250); // 169 + 81
    const Bytes other = commandOf(250, 1); // same size, other bytes
    const Bytes small = commandOf(20);
    Bytes trailing = small;
    trailing.insert(trailing.end(), { 0xAA, 0xBB, 0xCC });

    // Index 1 starts a new command and drops any partial one. In the row of the foreign second
    // packet the sizes fit, but the joined bytes no longer match the checksum. In the last row 169
    // + 169 would pass the announced 250, so the second packet is refused; the 169 bytes held
    // survive, and the third packet's 81 complete the command.
    const struct {
        const char* what;
        std::vector<RcPacketBuffer> packets;
        std::vector<bool> accepted;
        Bytes result; // the command's bytes after the last packet, when complete
    } cases[] = {
        { "both packets", { packetOf(2, 1, two), packetOf(2, 2, two, 169) }, { true, true }, two },
        { "index 2 first", { packetOf(2, 2, two, 169) }, { false }, {} },
        { "index above count", { packetOf(1, 2, small) }, { false }, {} },
        { "payload 0", { packetOf(1, 1, small, 0, 0) }, { false }, {} },
        { "trailing bytes cut to L + 1", { packetOf(1, 1, trailing) }, { true }, small },
        { "lost second packet, then a new command", { packetOf(2, 1, two), packetOf(1, 1, small) }, { true, true },
            small },
        { "second packet of another command", { packetOf(2, 1, two), packetOf(2, 2, other, 169) }, { true, false },
            {} },
        { "repeated first packet overflows", { packetOf(3, 1, two), packetOf(3, 2, two), packetOf(3, 3, two, 169) },
            { true, false, true }, two },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RcCommand in;
        for (std::size_t i = 0; i < c.packets.size(); ++i)
            EXPECT_EQ(in.addPacket(c.packets[i].packet()), c.accepted[i]) << "packet " << i;
        // An empty result marks a row whose command never completes; its bytes are not compared.
        if (!c.result.empty()) {
            EXPECT_EQ(in.bytes(), c.result);
        }
    }
}

TEST(RcCommandTest, OversizedPayloadIsRefused)
{
    RcPacketBuffer packet = packetOf(1, 1, commandOf(20));
    // With a payload of 170 the checksum would fall on byte 183, which belongs to the end marker.
    // Nothing of such a packet may reach the command.
    packet.rcBytes()[12] = 170;
    RcCommand in;
    EXPECT_FALSE(in.addPacket(packet.packet()));
    EXPECT_EQ(in.size(), 0u);
}

} // namespace
