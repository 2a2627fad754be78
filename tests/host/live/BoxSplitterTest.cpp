/*
 * Checks that BoxSplitter turns a byte stream back into whole MP4 boxes, wherever the pieces fed
 * to it begin and end. One helper builds boxes with a filler body, another reduces the results to
 * type and length so that a failed comparison reads easily. Pieces go in stream order to one
 * splitter, which has to carry an unfinished box over to the next call and add finished ones to
 * the caller's vector.
 */
#include "host/live/BoxSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvhost {
namespace {

std::vector<uint8_t> box(const std::string& type, std::size_t bodySize)
{
    // The size field counts the 8 header bytes too: a body of 12 gives 20, written high byte first
    // as 0, 0, 0, 20.
    const std::size_t size = bodySize + 8;
    std::vector<uint8_t> bytes(size, 0xAB);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<uint8_t>(type[static_cast<std::size_t>(i)]);
    }
    return bytes;
}

std::vector<std::string> typesOf(const std::vector<BoxSplitter::Box>& boxes)
{
    std::vector<std::string> types;
    for (const auto& b : boxes)
        types.push_back(b.type + ":" + std::to_string(b.bytes.size()));
    return types;
}

TEST(BoxSplitterTest, GivesWholeBoxesHoweverTheBytesAreCut)
{
    std::vector<uint8_t> stream;
    for (const auto& b : { box("ftyp", 12), box("moov", 300), box("moof", 40), box("mdat", 5000) })
        stream.insert(stream.end(), b.begin(), b.end());
    const std::vector<std::string> expected = { "ftyp:20", "moov:308", "moof:48", "mdat:5008" };
    // 333 reaches past ftyp and moov (20 + 308 = 328), so the first such piece ends 5 bytes into
    // the moof header.
    for (const std::size_t piece :
        { std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(333), stream.size() }) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        BoxSplitter splitter;
        std::vector<BoxSplitter::Box> boxes;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(splitter.feed(stream.data() + at, std::min(piece, stream.size() - at), boxes));
        EXPECT_EQ(typesOf(boxes), expected);
        EXPECT_EQ(boxes.back().bytes, box("mdat", 5000));
    }
}

TEST(BoxSplitterTest, ReadsA64BitSizeAndRefusesSizesAStreamCannotHave)
{
    // size 1: the size follows the type in 64 bits.
    std::vector<uint8_t> large = { 0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4 };
    BoxSplitter splitter;
    std::vector<BoxSplitter::Box> boxes;
    EXPECT_TRUE(splitter.feed(large.data(), large.size(), boxes));
    EXPECT_EQ(typesOf(boxes), std::vector<std::string> { "mdat:20" });

    // Sizes 0 and 4 are smaller than the 8-byte header they are part of.
    for (const std::vector<uint8_t>& bad : { std::vector<uint8_t> { 0, 0, 0, 0, 'm', 'd', 'a', 't' },
             std::vector<uint8_t> { 0, 0, 0, 4, 'f', 'r', 'e', 'e' } }) {
        BoxSplitter broken;
        boxes.clear();
        EXPECT_FALSE(broken.feed(bad.data(), bad.size(), boxes));
        EXPECT_TRUE(boxes.empty());
    }
}

} // namespace
} // namespace qvhost
