// One MP4 of a stretch of recorded time, made from the segments' fragments:
// ffprobe reads one timeline that starts at a keyframe at or before the
// start and runs on across segments; a segment removed while it is served
// ends the stream there, one damaged on disk is passed over.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/record/Mp4Boxes.h"
#include "host/record/RangeStream.h"
#include "host/record/RecordingIndex.h"
#include "host/record/WholeMp4.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordedFolder.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
namespace fs = std::filesystem;

struct Recorded {
    TempFolder dir;
    FixtureFeed feed { 0x111 };
    std::size_t frames = 0;
    std::vector<std::string> files;

    explicit Recorded(std::size_t loops)
        : frames(feed.loopSize() * loops)
    {
        recordFrames(feed, dir / "466/0", 0, frames, std::chrono::seconds(3));
        files = mp4sIn(dir / "466/0");
    }
    int64_t at(double seconds) const { return frameTimeUs(feed, 0) + int64_t(seconds * 1e6); }
    std::unique_ptr<RangeStream> stream(int64_t startUs, int64_t endUs)
    {
        RecordingIndex index(dir.path());
        std::vector<RangeStream::Segment> segments;
        const auto found = index.segments("466", "0", startUs, endUs);
        for (const auto& s : found.value())
            segments.push_back({ s.path, s.entry.originUs });
        return std::make_unique<RangeStream>(std::move(segments), startUs, endUs);
    }
};

// Everything the stream gives, in a file for ffprobe.
std::string drain(RangeStream& stream, const std::string& path, const std::function<void(int)>& afterPiece = {})
{
    std::string bytes;
    int pieces = 0;
    while (stream.next([&](const char* data, std::size_t n) {
        bytes.append(data, n);
        return true;
    }))
        if (afterPiece)
            afterPiece(++pieces);
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

// One timeline: a keyframe first, decode times rising by about a frame.
void expectOneTimeline(const Probe& probe, double interval)
{
    ASSERT_EQ(probe.codec, "h264");
    ASSERT_FALSE(probe.packets.empty());
    EXPECT_TRUE(probe.packets.front().keyframe);
    EXPECT_NEAR(probe.packets.front().dts, 0, 1e-6);
    for (std::size_t i = 1; i < probe.packets.size(); ++i) {
        EXPECT_GT(probe.packets[i].dts, probe.packets[i - 1].dts) << "packet " << i;
        EXPECT_LT(probe.packets[i].dts - probe.packets[i - 1].dts, 1.5 * interval) << "packet " << i;
    }
}

TEST(RangeStream, OneTimelineAcrossThreeSegmentsFromTheKeyframeAtOrBeforeTheStart)
{
    if (kFfprobe.empty())
        GTEST_SKIP() << "no ffprobe";
    Recorded recorded(9);
    ASSERT_GE(recorded.files.size(), 3u);
    const double interval = recorded.feed.interval();
    // From inside the first segment to inside the third.
    const int64_t start = recorded.at(2.0), end = recorded.at(8.0);
    auto stream = recorded.stream(start, end);
    ASSERT_TRUE(stream->begin());
    // The keyframes are 0.48 s apart at most.
    EXPECT_LE(stream->firstUs(), start);
    EXPECT_GT(stream->firstUs(), start - 500000);
    drain(*stream, recorded.dir / "range.mp4");
    const Probe probe = ffprobe(recorded.dir / "range.mp4");
    expectOneTimeline(probe, interval);
    EXPECT_EQ(probe.width, 1280);
    const double asked = double(end - stream->firstUs()) / 1e6;
    EXPECT_NEAR(probe.duration, asked, interval + 1e-3);
    EXPECT_NEAR(double(probe.packets.size()), asked / interval, 1.5);
}

// The same stretch as one movie box and one mdat: the same samples, read
// alike whether from the start or from any offset.
TEST(WholeMp4, TheSameSamplesUnderOneMovieBox)
{
    if (kFfprobe.empty())
        GTEST_SKIP() << "no ffprobe";
    Recorded recorded(9);
    const int64_t start = recorded.at(2.0), end = recorded.at(8.0);
    auto fragmented = recorded.stream(start, end);
    ASSERT_TRUE(fragmented->begin());
    drain(*fragmented, recorded.dir / "fragmented.mp4");
    auto range = recorded.stream(start, end);
    ASSERT_TRUE(range->begin());
    WholeMp4 whole(*range);
    ASSERT_FALSE(whole.empty());
    std::string bytes;
    while (bytes.size() < whole.size())
        ASSERT_TRUE(whole.writeAt(bytes.size(), 1 << 20, [&](const char* data, std::size_t n) {
            bytes.append(data, n);
            return true;
        }));
    ASSERT_EQ(bytes.size(), whole.size());
    std::vector<std::string> boxes;
    Mp4Boxes::forEach(bytes, [&](std::string_view type, const Mp4Boxes::Child&) { boxes.emplace_back(type); });
    EXPECT_EQ(boxes, (std::vector<std::string> { "ftyp", "moov", "mdat" }));
    // From odd offsets, in odd lengths.
    for (const uint64_t at : { uint64_t(3), uint64_t(bytes.size() / 3), uint64_t(bytes.size() - 5) }) {
        std::string piece;
        ASSERT_TRUE(whole.writeAt(at, 777, [&](const char* data, std::size_t n) {
            piece.assign(data, n);
            return true;
        }));
        EXPECT_EQ(piece, bytes.substr(at, piece.size()));
        EXPECT_FALSE(piece.empty());
    }
    std::ofstream(recorded.dir / "whole.mp4", std::ios::binary) << bytes;
    const Probe plain = ffprobe(recorded.dir / "whole.mp4"), frag = ffprobe(recorded.dir / "fragmented.mp4");
    expectOneTimeline(plain, recorded.feed.interval());
    ASSERT_EQ(plain.packets.size(), frag.packets.size());
    for (std::size_t i = 0; i < plain.packets.size(); ++i) {
        EXPECT_NEAR(plain.packets[i].pts, frag.packets[i].pts, 1e-4) << i;
        EXPECT_EQ(plain.packets[i].keyframe, frag.packets[i].keyframe) << i;
    }
    EXPECT_NEAR(plain.duration, double(end - fragmented->firstUs()) / 1e6, recorded.feed.interval() + 1e-3);
}

TEST(RangeStream, ASegmentRemovedWhileServedEndsTheStreamThere)
{
    if (kFfprobe.empty())
        GTEST_SKIP() << "no ffprobe";
    Recorded recorded(9);
    auto stream = recorded.stream(recorded.at(0), recorded.at(10));
    ASSERT_TRUE(stream->begin());
    // Retention takes the second segment while the first is sent.
    drain(*stream, recorded.dir / "range.mp4", [&](int piece) {
        if (piece == 2)
            fs::remove(recorded.files[1]);
    });
    const Probe probe = ffprobe(recorded.dir / "range.mp4");
    expectOneTimeline(probe, recorded.feed.interval());
    EXPECT_EQ(probe.packets.size(), ffprobe(recorded.files[0]).packets.size());
}

TEST(RangeStream, ADamagedSegmentIsPassedOverNeverServed)
{
    if (kFfprobe.empty())
        GTEST_SKIP() << "no ffprobe";
    Recorded recorded(9);
    auto stream = recorded.stream(recorded.at(0), recorded.at(10.8));
    ASSERT_TRUE(stream->begin());
    // The second segment's third fragment and all after it turn to garbage
    // once the stream has started.
    std::string bytes = contentOf(recorded.files[1]);
    std::size_t moof = 0;
    for (int i = 0; i < 3; ++i)
        moof = bytes.find("moof", moof + 1);
    for (std::size_t i = moof + 10; i < bytes.size(); ++i)
        bytes[i] = char(0x5A ^ i);
    std::ofstream(recorded.files[1], std::ios::binary | std::ios::trunc) << bytes;
    drain(*stream, recorded.dir / "range.mp4");
    const Probe probe = ffprobe(recorded.dir / "range.mp4");
    expectOneTimeline(probe, recorded.feed.interval());
    // The first segment, two fragments of the second, the rest whole.
    std::size_t whole = 0;
    for (std::size_t i = 0; i < recorded.files.size(); ++i)
        if (i != 1)
            whole += ffprobe(recorded.files[i]).packets.size();
    EXPECT_GT(probe.packets.size(), whole);
    EXPECT_LT(probe.packets.size(), whole + ffprobe(recorded.dir / "range.mp4").packets.size());
}

} // namespace
