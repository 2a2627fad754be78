#pragma once
// An encoder folder recorded from the committed fixture's frames with the
// real recorder: frame i of the loop carries the fixture's time from
// FixtureFeed's start, so a run of indexes left out is a hole in the
// recording of a known length.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/record/SegmentRecorder.h"
#include "host/stream/H264Frame.h"
#include "tests/host/record/RecordFixture.h"

namespace qvhost::test {

// Records frames [from, to) of the loop into folder with segments of the
// given length; the frames in missing never come, and the one after them
// is marked as following dropped ones when marked is set.
inline void recordFrames(const FixtureFeed& feed, const std::string& folder, std::size_t from, std::size_t to,
    std::chrono::seconds segment, const std::set<std::size_t>& missing = {}, bool marked = true)
{
    SegmentRecorder recorder({ folder, "camera 466 encoder 0", segment });
    bool skipped = false;
    for (std::size_t i = from; i < to; ++i) {
        if (missing.count(i)) {
            skipped = true;
            continue;
        }
        feed.deliver(i, skipped && marked, [&](const DeliveredFrame& f) { recorder.frame(f); });
        skipped = false;
    }
    recorder.close();
}

// The finished segments of an encoder folder, by name.
inline std::vector<std::string> mp4sIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder))
        if (f.path().extension() == ".mp4")
            names.push_back(f.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The wall clock of frame i of the feed, in microseconds.
inline int64_t frameTimeUs(const FixtureFeed& feed, std::size_t i)
{
    int64_t us = 0;
    feed.deliver(i, false, [&](const DeliveredFrame& f) { us = static_cast<int64_t>(f.timestamp); });
    return us;
}

inline bool isKeyframeAt(const FixtureFeed& feed, std::size_t i)
{
    bool key = false;
    feed.deliver(i, false, [&](const DeliveredFrame& f) { key = H264Frame::isKeyframe(f.data, f.size); });
    return key;
}

// The first keyframe at least that long after frame i's time: where a
// segment begun at frame i ends.
inline std::size_t keyframeAfter(const FixtureFeed& feed, std::size_t i, std::chrono::microseconds length)
{
    const int64_t from = frameTimeUs(feed, i);
    std::size_t j = i + 1;
    while (!isKeyframeAt(feed, j) || frameTimeUs(feed, j) - from < length.count())
        ++j;
    return j;
}

// The end of the pictures of frames [first, last]: the latest one's time
// and a frame interval.
inline int64_t picturesEndUs(const FixtureFeed& feed, std::size_t first, std::size_t last)
{
    int64_t latest = 0;
    for (std::size_t i = first; i <= last; ++i)
        latest = std::max(latest, frameTimeUs(feed, i));
    return latest + static_cast<int64_t>(feed.interval() * 1e6 + 0.5);
}

} // namespace qvhost::test
