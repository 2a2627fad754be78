/*
 * Checks how a LiveViewer queues fragments for one client: what it starts with, when it refuses a
 * push and how it ends. Fragments are stood for by small buffers whose bytes carry a tag, so the
 * order of the drained tags shows what was kept and what was lost. Time plays no part, since next
 * is called with a wait of zero and pushes come from the same thread.
 */
#include "host/live/LiveViewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvhost {
namespace {

using Bytes = LiveViewer::Bytes;

Bytes bytes(uint8_t tag, std::size_t size = 16)
{
    return std::make_shared<const std::vector<uint8_t>>(size, tag);
}

// The tags of everything queued, in order.
std::vector<int> drain(LiveViewer& viewer)
{
    std::vector<int> tags;
    while (const auto next = viewer.next(std::chrono::milliseconds(0)))
        tags.push_back((*next)->front());
    return tags;
}

TEST(LiveViewerTest, StartsWithTheHeaderAndTheCurrentGroup)
{
    LiveViewer viewer(bytes(0), { bytes(1), bytes(2) });
    EXPECT_TRUE(viewer.push(bytes(3), false));
    EXPECT_EQ(drain(viewer), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(LiveViewerTest, WithoutAGroupWaitsForAKeyframeWithoutCountingADrop)
{
    LiveViewer viewer(bytes(0), {});
    EXPECT_TRUE(viewer.push(bytes(1), false)) << "skipped, but not for being behind";
    EXPECT_TRUE(viewer.push(bytes(2), true));
    EXPECT_TRUE(viewer.push(bytes(3), false));
    EXPECT_EQ(drain(viewer), (std::vector<int> { 0, 2, 3 }));
}

TEST(LiveViewerTest, ABehindViewerLosesFragmentsUntilAKeyframeFindsRoom)
{
    LiveViewer viewer(bytes(0), {});
    ASSERT_TRUE(viewer.push(bytes(1), true));
    // Starts at 2 because the header and the keyframe already take two places; the loop fills the
    // rest, up to exactly kMaxQueuedFragments.
    for (std::size_t i = 2; i < LiveViewer::kMaxQueuedFragments; ++i)
        ASSERT_TRUE(viewer.push(bytes(1), false));
    EXPECT_FALSE(viewer.push(bytes(2), false)) << "the queue is full";
    EXPECT_FALSE(viewer.push(bytes(2), true)) << "a keyframe without room is lost too";
    const std::vector<int> queued = drain(viewer);
    EXPECT_EQ(queued.size(), LiveViewer::kMaxQueuedFragments);
    EXPECT_EQ(queued.back(), 1);
    // Room again, but a fragment that needs what was lost cannot be decoded.
    EXPECT_FALSE(viewer.push(bytes(3), false));
    EXPECT_TRUE(viewer.push(bytes(4), true));
    EXPECT_TRUE(viewer.push(bytes(5), false));
    EXPECT_EQ(drain(viewer), (std::vector<int> { 4, 5 }));
}

TEST(LiveViewerTest, BytesCountTowardsBehindAsWellAsFragments)
{
    LiveViewer viewer(bytes(0), { bytes(1, LiveViewer::kMaxQueuedBytes / 2) });
    // Two halves alone would just fit the byte limit, but the 16-byte header is still queued and
    // tips the sum over it. After the drain the same size is accepted, and it has to be a keyframe
    // because a fragment was lost.
    EXPECT_FALSE(viewer.push(bytes(2, LiveViewer::kMaxQueuedBytes / 2), true));
    drain(viewer);
    EXPECT_TRUE(viewer.push(bytes(3, LiveViewer::kMaxQueuedBytes / 2), true));
}

TEST(LiveViewerTest, AClosedViewerGivesWhatIsQueuedThenEnds)
{
    LiveViewer viewer(bytes(0), {});
    viewer.close();
    EXPECT_FALSE(viewer.closed()) << "the header is still to be sent";
    EXPECT_TRUE(viewer.next(std::chrono::milliseconds(0)).has_value());
    // The header was the last item, so only this call finds the queue empty and closed() can turn
    // true.
    EXPECT_FALSE(viewer.next(std::chrono::milliseconds(0)).has_value());
    EXPECT_TRUE(viewer.closed());
    EXPECT_FALSE(viewer.push(bytes(1), true));
}

} // namespace
} // namespace qvhost
