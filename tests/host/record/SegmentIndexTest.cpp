// The time index of an encoder folder recorded with the real recorder:
// spans end at a missing segment, at frames lost before a drop mark and at
// a pause; a crash-left .part counts up to its last whole fragment; an index
// that is missing, stale or mangled is made again from the segments.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/record/SegmentIndex.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordedFolder.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
namespace fs = std::filesystem;

struct IndexCase {
    const char* name;
    // Makes the folder; the spans expected, as frame indexes of the feed
    // [first, last] (the span ends a frame after the last).
    std::function<std::vector<std::pair<std::size_t, std::size_t>>(const FixtureFeed&, const std::string&)> make;
};

class SpanIndex : public ::testing::TestWithParam<IndexCase> { };

TEST_P(SpanIndex, SpansEndAtEveryGapAndOnlyThere)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    const std::string folder = dir / "466/0";
    const auto expected = GetParam().make(feed, folder);
    // Written once, read back by a fresh index, and made again without it.
    for (const char* pass : { "scanned", "from the index file", "rebuilt" }) {
        SCOPED_TRACE(pass);
        if (std::string(pass) == "rebuilt")
            fs::remove(folder + "/" + SegmentIndex::kFileName);
        SegmentIndex index(folder);
        index.refresh();
        EXPECT_TRUE(fs::exists(folder + "/" + SegmentIndex::kFileName));
        const auto spans = index.spans(0, INT64_MAX);
        ASSERT_EQ(spans.size(), expected.size());
        const double interval = feed.interval() * 1e6;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            SCOPED_TRACE("span " + std::to_string(i));
            // The producer clock's millisecond, and B-frames' order.
            EXPECT_NEAR(double(spans[i].startUs), double(frameTimeUs(feed, expected[i].first)), 1000 + interval);
            EXPECT_NEAR(double(spans[i].endUs), double(picturesEndUs(feed, expected[i].first, expected[i].second)),
                1000 + 2 * interval); // the last one lasts as long as the segment's frames on average
        }
    }
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
constexpr std::chrono::seconds kThree { 3 };

// The fixture's loop is 30 frames at 25 fps with keyframes at 0, 12 and 24.
const IndexCase kIndexCases[] = {
    { "ThreeSegmentsInARow",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t n = feed.loopSize() * 8;
            recordFrames(feed, folder, 0, n, kThree);
            EXPECT_EQ(mp4sIn(folder).size(), 3u);
            return Spans { { 0, n - 1 } };
        } },
    { "AMissingSegment",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t n = feed.loopSize() * 9;
            recordFrames(feed, folder, 0, n, kThree);
            const auto files = mp4sIn(folder);
            EXPECT_EQ(files.size(), 4u);
            fs::remove(files[1]);
            const std::size_t second = keyframeAfter(feed, 0, kThree), third = keyframeAfter(feed, second, kThree);
            return Spans { { 0, second - 1 }, { third, n - 1 } };
        } },
    { "FramesLostBeforeADropMark",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t loop = feed.loopSize(), n = loop * 4;
            std::set<std::size_t> lost;
            for (std::size_t i = loop + 5; i < loop + 15; ++i)
                lost.insert(i);
            recordFrames(feed, folder, 0, n, std::chrono::seconds(300), lost);
            EXPECT_EQ(mp4sIn(folder).size(), 1u);
            // The recording went on from the next keyframe, in the same file.
            return Spans { { 0, loop + 4 }, { keyframeAfter(feed, loop + 15, {}), n - 1 } };
        } },
    { "APauseBetweenTwoRuns",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t loop = feed.loopSize();
            recordFrames(feed, folder, 0, loop * 2, std::chrono::seconds(300));
            recordFrames(feed, folder, loop * 7, loop * 9, std::chrono::seconds(300));
            return Spans { { 0, loop * 2 - 1 }, { loop * 7, loop * 9 - 1 } };
        } },
    { "ACrashLeftPartAfterAFinishedSegment",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t n = feed.loopSize() * 6;
            recordFrames(feed, folder, 0, n, kThree);
            // The last segment as a killed recorder leaves it: under its
            // temporary name, cut short in its last fragment.
            const auto files = mp4sIn(folder);
            EXPECT_EQ(files.size(), 3u);
            const std::string bytes = contentOf(files.back());
            fs::remove(files.back());
            std::ofstream(files.back() + ".part", std::ios::binary) << bytes.substr(0, bytes.rfind("moof") + 100);
            std::size_t last = n - 1;
            while (!isKeyframeAt(feed, last))
                --last;
            return Spans { { 0, last - 1 } };
        } },
    { "ADamagedSegmentIsAGap",
        [](const FixtureFeed& feed, const std::string& folder) {
            const std::size_t n = feed.loopSize() * 9;
            recordFrames(feed, folder, 0, n, kThree);
            const auto files = mp4sIn(folder);
            std::string bytes = contentOf(files[1]);
            // Garbage over everything after its movie box.
            for (std::size_t i = bytes.find("moof") - 4; i < bytes.size(); ++i)
                bytes[i] = char(0xA5 ^ i);
            std::ofstream(files[1], std::ios::binary | std::ios::trunc) << bytes;
            const std::size_t second = keyframeAfter(feed, 0, kThree), third = keyframeAfter(feed, second, kThree);
            return Spans { { 0, second - 1 }, { third, n - 1 } };
        } },
};

INSTANTIATE_TEST_SUITE_P(Cases, SpanIndex, ::testing::ValuesIn(kIndexCases),
    [](const ::testing::TestParamInfo<IndexCase>& row) { return row.param.name; });

// What the index file says is trusted only while the segments match it: a
// segment added, removed or rewritten since, or a mangled file, is read from
// the segments again.
TEST(SegmentIndex, AStaleOrMangledIndexFileIsMadeAgainFromTheSegments)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    const std::string folder = dir / "466/0";
    const std::size_t loop = feed.loopSize();
    recordFrames(feed, folder, 0, loop * 6, std::chrono::seconds(3));
    SegmentIndex first(folder);
    first.refresh();
    const std::size_t segments = first.entries().size();
    const std::string file = folder + "/" + SegmentIndex::kFileName;
    const std::string written = contentOf(file);

    // A later run adds a segment after a pause, while the index is not
    // looked at.
    recordFrames(feed, folder, loop * 10, loop * 12, std::chrono::seconds(300));
    {
        SegmentIndex index(folder);
        index.refresh();
        EXPECT_EQ(index.spans(0, INT64_MAX).size(), 2u);
        EXPECT_EQ(index.entries().size(), segments + 1);
    }
    EXPECT_NE(contentOf(file), written);

    // An index that says other times than the segments for the same names
    // and sizes but older files: the segments win.
    std::string mangled = contentOf(file);
    for (char& c : mangled)
        if (c == '7')
            c = '3';
    std::ofstream(file, std::ios::trunc) << mangled;
    fs::last_write_time(mp4sIn(folder).front(), fs::file_time_type::clock::now());
    SegmentIndex reread(folder);
    reread.refresh();
    EXPECT_EQ(reread.spans(0, INT64_MAX).size(), 2u);

    // Half a file, or not ours at all.
    for (const std::string& text : { mangled.substr(0, mangled.size() / 2), std::string("not an index\n") }) {
        std::ofstream(file, std::ios::trunc) << text;
        SegmentIndex index(folder);
        index.refresh();
        const auto spans = index.spans(0, INT64_MAX);
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_NEAR(double(spans[0].startUs), double(frameTimeUs(feed, 0)), 1000);
    }
}

// Kept up to date while it is asked: a segment finished since the last
// question is in the next answer, a removed one is gone.
TEST(SegmentIndex, FollowsTheFolderBetweenQuestions)
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    const std::string folder = dir / "466/0";
    const std::size_t loop = feed.loopSize();
    recordFrames(feed, folder, 0, loop * 3, std::chrono::seconds(300));
    SegmentIndex index(folder);
    index.refresh();
    ASSERT_EQ(index.entries().size(), 1u);
    recordFrames(feed, folder, loop * 3, loop * 6, std::chrono::seconds(300));
    index.refresh();
    EXPECT_EQ(index.entries().size(), 2u);
    EXPECT_EQ(index.spans(0, INT64_MAX).size(), 1u);
    fs::remove(mp4sIn(folder).front());
    index.refresh();
    EXPECT_EQ(index.entries().size(), 1u);
    EXPECT_EQ(index.spans(0, frameTimeUs(feed, loop * 2)).size(), 0u);
}

TEST(SegmentIndex, TakesOnlyTheRecordersNames)
{
    for (const char* good : { "20261225T140500Z.mp4", "20261225T140500Z-12.mp4", "20261225T140500Z.mp4.part" })
        EXPECT_TRUE(SegmentIndex::isSegmentName(good)) << good;
    for (const char* bad : { "notes.mp4", "20261225T140500Z.mp4.tmp", "20261225T140500Zx.mp4", "20261225T140500Z-.mp4",
             ".index", "20261225T140500Z\n.mp4", "2026122XT140500Z.mp4" })
        EXPECT_FALSE(SegmentIndex::isSegmentName(bad)) << bad;
}

} // namespace
