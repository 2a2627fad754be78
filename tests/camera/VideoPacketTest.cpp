// The video packet: its buffer laid out as decoders need it (aligned data,
// the distance back to the block, zeros after), the empty packet, and the
// fixed answers of its interface.

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "camera/VideoPacket.h"
#include "sdk/InterfaceIds.h"
#include "tests/camera/StreamFixture.h"

namespace {

using namespace ite;

// Records the blocks the packets take.
struct Blocks {
    // The hook is handed a size and nothing else, so the list it records into has to be static. It
    // keeps the size as requested, which lets a test check how much a packet asks for beyond its
    // data.
    static void* allocate(std::size_t size) noexcept
    {
        void* block = std::malloc(size);
        taken.push_back({ block, size });
        return block;
    }
    struct Block {
        void* start;
        std::size_t size;
    };
    static inline std::vector<Block> taken;
};

class VideoPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Blocks::taken.clear();
        // The allocator is shared by all packets, not held by one. The call returns the one it
        // replaces, and TearDown must put that back so that later tests do not record here.
        saved_ = VideoPacket::setAllocator(&Blocks::allocate);
    }
    void TearDown() override { VideoPacket::setAllocator(saved_); }

private:
    VideoPacket::Allocator saved_ = nullptr;
};

TEST_F(VideoPacketTest, DataStartsAlignedAfterItsDistanceAndEndsInThirtyTwoZeros)
{
    for (const unsigned int size : { 1u, 31u, 32u, 33u, 1000u, 65536u }) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> frame(size);
        for (unsigned int i = 0; i < size; ++i)
            frame[i] = static_cast<unsigned char>(0xA5 ^ i);
        // Several packets, so that the blocks fall on different alignments.
        for (int copy = 0; copy < 8; ++copy) {
            // Emptied for each packet, so that front() below is the block of the packet just made.
            Blocks::taken.clear();
            test::HostRef<VideoPacket> packet(new VideoPacket(frame.data(), size, 42));
            const auto* data = static_cast<const unsigned char*>(packet->data());
            ASSERT_EQ(Blocks::taken.size(), 1u);
            const Blocks::Block block = Blocks::taken.front();
            // 72 is 8 bytes for the distance, at most 32 to reach alignment and 32 zeros. With a
            // distance of 32 the zeros end exactly where the block does.
            EXPECT_EQ(block.size, size + 72u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
            // The distance is a 64-bit number just before the data, counted from the block's start
            // to that number. A block at 16 modulo 32 gives 8, since 16 + 8 + 8 is 32. One at 24
            // gives 32, because 0 is not allowed.
            uint64_t d = 0;
            std::memcpy(&d, data - 8, 8);
            EXPECT_GE(d, 1u);
            EXPECT_LE(d, 32u);
            EXPECT_EQ(data - 8 - d, static_cast<const unsigned char*>(block.start));
            EXPECT_EQ(packet->dataSize(), size);
            EXPECT_EQ(std::memcmp(data, frame.data(), size), 0);
            const std::vector<unsigned char> zeros(32, 0);
            EXPECT_EQ(std::memcmp(data + size, zeros.data(), 32), 0);
        }
    }
}

TEST_F(VideoPacketTest, NoBytesMakeAnEmptyPacketWithoutABuffer)
{
    const unsigned char byte = 7;
    // Either a null pointer or a zero size is enough; the size of 10 given with the null pointer
    // must not be reported.
    for (const auto& [data, size] : { std::pair<const unsigned char*, unsigned int> { nullptr, 10 }, { &byte, 0 } }) {
        test::HostRef<VideoPacket> packet(new VideoPacket(data, size, 42));
        EXPECT_EQ(packet->data(), nullptr);
        EXPECT_EQ(packet->dataSize(), 0u);
    }
    EXPECT_TRUE(Blocks::taken.empty());
}

TEST_F(VideoPacketTest, AnswersAsAVideoFrameOfItsTime)
{
    const unsigned char byte = 0x5C;
    test::HostRef<VideoPacket> packet(new VideoPacket(&byte, 1, 1767225600123456UL));
    EXPECT_EQ(packet->timestamp(), 1767225600123456u);
    EXPECT_EQ(packet->type(), 1);
    EXPECT_EQ(packet->codecType(), 5);
    EXPECT_EQ(packet->channelNumber(), 0u);
    EXPECT_EQ(packet->cSeq(), 0);
    EXPECT_EQ(packet->flags(), 0u);
    packet->addFlags(VideoPacket::kFlagAfterGap);
    EXPECT_EQ(packet->flags(), 0x10u);
    EXPECT_EQ(*static_cast<const unsigned char*>(packet->data()), 0x5C);

    for (const qvpl::QV_GUID* id : { &qvcip::IID_MediaDataPacket, &qvpl::IID_PluginInterface }) {
        // A granted interface is the packet's own address and carries a new reference. Releasing
        // it must leave 1, the reference that the holder above still owns.
        EXPECT_EQ(packet->queryInterface(*id), static_cast<void*>(packet.get()));
        EXPECT_EQ(packet->releaseRef(), 1);
    }
    for (const qvpl::QV_GUID* id : { &qvcip::IID_StreamReader, &qvcip::IID_CameraMediaEncoder3 })
        EXPECT_EQ(packet->queryInterface(*id), nullptr);
}

} // namespace
