// Cutting the receiver's byte stream into whole packets whatever the size
// of each read, including a start in the middle of a packet and a stream
// that loses its alignment.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TsPackets.h"
#include "tools/it930x-tool/PacketCutter.h"

namespace {

using namespace ite;
using tool::PacketCutter;

// n packets whose PID is their number, so that the order shows.
std::vector<uint8_t> numbered(int first, int n)
{
    std::vector<uint8_t> bytes;
    for (int i = first; i < first + n; ++i) {
        const test::Packet p = test::makePacket(test::on(static_cast<uint16_t>(i)));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// Collects the PIDs of the packets a cutter hands on, fed in reads of a
// given size.
struct Collector {
    std::vector<uint16_t> pids;
    bool whole = true;
    PacketCutter cutter { [this](std::span<const uint8_t> packets) {
        whole = whole && packets.size() % 188 == 0;
        for (std::size_t at = 0; at + 188 <= packets.size(); at += 188)
            pids.push_back(static_cast<uint16_t>((packets[at + 1] & 0x1F) << 8 | packets[at + 2]));
    } };

    void feed(const std::vector<uint8_t>& stream, std::size_t chunk)
    {
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            cutter.push(std::span<const uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)));
    }
};

std::vector<uint16_t> range(int first, int n)
{
    std::vector<uint16_t> pids;
    for (int i = first; i < first + n; ++i)
        pids.push_back(static_cast<uint16_t>(i));
    return pids;
}

TEST(PacketCutter, HandsOnWholePacketsInOrderWhateverTheReadSize)
{
    const std::vector<uint8_t> stream = numbered(1, 20);
    for (const std::size_t chunk : { std::size_t { 188 * 20 }, std::size_t { 188 }, std::size_t { 1 },
             std::size_t { 100 }, std::size_t { 565 }, std::size_t { 1000 } }) {
        SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
        Collector collected;
        collected.feed(stream, chunk);
        EXPECT_TRUE(collected.whole);
        EXPECT_EQ(collected.pids, range(1, 20));
    }
}

TEST(PacketCutter, StartsAtTheFirstRunOfSyncBytes)
{
    // A read that starts 100 bytes into a packet, where a stray 0x47 sits.
    std::vector<uint8_t> stream(88, 0x00);
    stream[10] = 0x47;
    const std::vector<uint8_t> packets = numbered(1, 6);
    stream.insert(stream.end(), packets.begin(), packets.end());

    Collector collected;
    collected.feed(stream, 50);
    EXPECT_EQ(collected.pids, range(1, 6));
    EXPECT_EQ(collected.cutter.skippedBytes(), 88u);
    EXPECT_EQ(collected.cutter.syncLosses(), 0u);
}

TEST(PacketCutter, FindsTheAlignmentAgainAfterLosingIt)
{
    // Five packets, 30 bytes of something else, then eight more.
    std::vector<uint8_t> stream = numbered(1, 5);
    stream.insert(stream.end(), 30, 0xAA);
    const std::vector<uint8_t> after = numbered(6, 8);
    stream.insert(stream.end(), after.begin(), after.end());

    Collector collected;
    collected.feed(stream, 188 * 3);
    EXPECT_EQ(collected.pids, range(1, 13));
    EXPECT_EQ(collected.cutter.syncLosses(), 1u);
    EXPECT_EQ(collected.cutter.skippedBytes(), 30u);
}

} // namespace
