// The current group of pictures as packets: where a group starts, what a
// hole in the frames does, and the replay's squeezed timestamps.

#include <cstdint>
#include <vector>

#include <gst/rtp/gstrtpbuffer.h>
#include <gtest/gtest.h>

#include "host/rtsp/RtpGroupCache.h"

namespace qvhost {
namespace {

constexpr uint8_t kSps = 0x67; // NAL type 7
constexpr uint8_t kFragment = 0x7c; // FU-A
constexpr uint8_t kSlice = 0x41; // NAL type 1

struct Packet {
    uint8_t nal;
    uint16_t sequence;
    uint32_t timestamp;
};

GstBuffer* packet(const Packet& p)
{
    gst_init(nullptr, nullptr);
    GstBuffer* buffer = gst_rtp_buffer_new_allocate(8, 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_seq(&rtp, p.sequence);
    gst_rtp_buffer_set_timestamp(&rtp, p.timestamp);
    auto* payload = static_cast<uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
    for (int i = 0; i < 8; ++i)
        payload[i] = static_cast<uint8_t>(p.nal + i);
    gst_rtp_buffer_unmap(&rtp);
    return buffer;
}

void add(RtpGroupCache& cache, const std::vector<Packet>& packets)
{
    for (const Packet& p : packets) {
        GstBuffer* buffer = packet(p);
        cache.add(buffer);
        gst_buffer_unref(buffer);
    }
}

// Sequence numbers and timestamps of a replay, in its order.
std::vector<std::pair<uint16_t, uint32_t>> replayed(const RtpGroupCache& cache, const uint16_t* after = nullptr)
{
    std::vector<std::pair<uint16_t, uint32_t>> got;
    GstBufferList* list = cache.replay(1000, after);
    if (!list)
        return got;
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
        const RtpGroupCache::Header header = RtpGroupCache::headerOf(gst_buffer_list_get(list, i));
        got.emplace_back(header.sequence, header.timestamp);
    }
    gst_buffer_list_unref(list);
    return got;
}

TEST(RtpGroupCache, KeepsThePacketsFromTheLastParameterSetsAndNothingAfterAHole)
{
    RtpGroupCache cache;
    // Nothing before a group starts.
    add(cache, { { kSlice, 1, 0 }, { kFragment, 2, 0 } });
    EXPECT_TRUE(cache.empty());
    add(cache, { { kSps, 3, 9000 }, { kFragment, 4, 9000 }, { kSlice, 5, 12600 } });
    EXPECT_EQ(cache.firstSequence(), 3);
    EXPECT_EQ(replayed(cache).size(), 3u);
    // A new group replaces the old.
    add(cache, { { kSps, 6, 18000 }, { kSlice, 7, 21600 } });
    EXPECT_EQ(cache.firstSequence(), 6);
    EXPECT_EQ(replayed(cache).size(), 2u);
    // A hole: nothing until the next group.
    cache.breakGroup();
    add(cache, { { kSlice, 8, 25200 } });
    EXPECT_TRUE(cache.empty());
    add(cache, { { kSps, 9, 28800 }, { kSlice, 10, 32400 } });
    EXPECT_EQ(cache.firstSequence(), 9);
}

TEST(RtpGroupCache, AReplayIsSqueezedTowardsTheNewestInItsOrderAcrossWraps)
{
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        std::vector<std::pair<uint16_t, uint32_t>> expected;
    };
    const Case cases[] = {
        { "plain", { { kSps, 10, 100000 }, { kSlice, 11, 136000 }, { kSlice, 12, 172000 } },
            { { 10, 171928 }, { 11, 171964 }, { 12, 172000 } } },
        { "timestamps wrap", { { kSps, 65535, 0xFFFFF000 }, { kSlice, 0, 0x00001000 } },
            { { 65535, 0x00000FF8 }, { 0, 0x00001000 } } },
        // B-frames: a later packet may show earlier; the newest is the largest.
        { "reordered", { { kSps, 1, 200000 }, { kSlice, 2, 236000 }, { kSlice, 3, 218000 } },
            { { 1, 235964 }, { 2, 236000 }, { 3, 235982 } } },
    };
    for (const Case& c : cases) {
        RtpGroupCache cache;
        add(cache, c.packets);
        EXPECT_EQ(replayed(cache), c.expected) << c.name;
    }
}

TEST(RtpGroupCache, AReplayAfterASequenceNumberLeavesOutWhatTheClientHad)
{
    RtpGroupCache cache;
    add(cache, { { kSps, 65534, 0 }, { kSlice, 65535, 3600 }, { kSlice, 0, 7200 }, { kSlice, 1, 10800 } });
    const uint16_t had = 65535;
    const auto rest = replayed(cache, &had);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].first, 0);
    EXPECT_EQ(rest[1].first, 1);
}

TEST(RtpGroupCache, AReplayedPacketSharesItsPayloadWithTheCachedOne)
{
    RtpGroupCache cache;
    GstBuffer* original = packet({ kSps, 5, 1000 });
    cache.add(original);
    GstBufferList* list = cache.replay(1000);
    ASSERT_NE(list, nullptr);
    GstBuffer* copy = gst_buffer_list_get(list, 0);
    EXPECT_EQ(gst_buffer_get_size(copy), gst_buffer_get_size(original));
    // The payload's memory is the cached packet's own, not a copy.
    GstMemory* shared = gst_buffer_peek_memory(copy, gst_buffer_n_memory(copy) - 1);
    GstMemory* cached = gst_buffer_peek_memory(original, 0);
    EXPECT_TRUE(shared == cached || shared->parent == cached || shared->parent == cached->parent);
    GstMapInfo a;
    GstMapInfo b;
    gst_buffer_map(copy, &a, GST_MAP_READ);
    gst_buffer_map(original, &b, GST_MAP_READ);
    EXPECT_EQ(std::vector<uint8_t>(a.data + 12, a.data + a.size), std::vector<uint8_t>(b.data + 12, b.data + b.size));
    gst_buffer_unmap(copy, &a);
    gst_buffer_unmap(original, &b);
    gst_buffer_list_unref(list);
    gst_buffer_unref(original);
}

} // namespace
} // namespace qvhost
