#include "host/live/LiveStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "host/live/BoxSplitter.h"
#include "host/stream/FrameSink.h"
#include "tests/host/HostPaths.h"
#include "tests/host/live/FixtureStream.h"
#include "tests/support/Eventually.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

// What one viewer was sent, read on a thread of its own.
class Reader {
public:
    explicit Reader(std::shared_ptr<LiveViewer> viewer)
        : viewer_(std::move(viewer))
        , thread_([this] {
            while (!viewer_->closed())
                if (const auto bytes = viewer_->next(20ms)) {
                    std::lock_guard lock(mutex_);
                    received_.insert(received_.end(), (*bytes)->begin(), (*bytes)->end());
                }
        })
    {
    }
    ~Reader()
    {
        viewer_->close();
        thread_.join();
    }
    std::vector<uint8_t> received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::size_t fragments() const
    {
        const std::vector<uint8_t> bytes = received();
        BoxSplitter splitter;
        std::vector<BoxSplitter::Box> boxes;
        splitter.feed(bytes.data(), bytes.size(), boxes);
        return static_cast<std::size_t>(
            std::count_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.type == "moof"; }));
    }

private:
    std::shared_ptr<LiveViewer> viewer_;
    mutable std::mutex mutex_; // guards received_
    std::vector<uint8_t> received_;
    std::thread thread_;
};

// "width height frames" of the first video stream, decoded by ffprobe.
std::string probe(const std::vector<uint8_t>& mp4)
{
    const std::string path = ::testing::TempDir() + "live-stream-test.mp4";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp4.data()), std::streamsize(mp4.size()));
    const std::string command = test::kFfprobe
        + " -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames "
          "-of default=noprint_wrappers=1:nokey=1 "
        + path;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            for (char* c = buffer; *c; ++c)
                out += *c == '\n' ? ' ' : *c;
        ::pclose(pipe);
    }
    return out;
}

TEST(LiveStreamTest, AStalledViewerLosesFramesWhileTheOthersGetEveryOneFromAKeyframe)
{
    LiveStream stream(2);
    FixtureStream fixture;
    LiveStream::Refusal refusal = LiveStream::Refusal::none;
    EXPECT_EQ(stream.open(refusal), nullptr);
    EXPECT_EQ(refusal, LiveStream::Refusal::noVideo);

    // Into the group of pictures, so that viewers start from its keyframe.
    for (int i = 0; i < 17; ++i)
        stream.frame(fixture.next());
    auto reading = stream.open(refusal);
    auto stalled = stream.open(refusal);
    ASSERT_TRUE(reading && stalled);
    EXPECT_EQ(stream.open(refusal), nullptr) << "a third viewer of two at most";
    EXPECT_EQ(refusal, LiveStream::Refusal::full);
    EXPECT_EQ(stream.viewerCount(), 2u);
    EXPECT_EQ(stream.codecs(), "avc1.64001f");

    Reader reader(reading);
    constexpr std::size_t kFed = 200;
    // In batches, each taken by the reader before the next: the stalled
    // viewer's queue fills all the same. It joined with the group's 5
    // frames; the muxer holds the newest two until more come.
    for (std::size_t fed = 0; fed < kFed;) {
        for (int i = 0; i < 10; ++i, ++fed)
            stream.frame(fixture.next());
        ASSERT_TRUE(ite::test::eventually([&] { return reader.fragments() >= fed + 5 - 2; })) << reader.fragments();
    }
    EXPECT_GE(stream.droppedFragments(), kFed - LiveViewer::kMaxQueuedFragments);

    // What the reading viewer got decodes from its first fragment on: it
    // started at a keyframe and lost nothing.
    if (test::kFfprobe.empty())
        GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_EQ(probe(reader.received()), "1280 720 " + std::to_string(reader.fragments()) + " ");

    stream.leave(stalled);
    EXPECT_EQ(stream.viewerCount(), 1u);
    const auto again = stream.open(refusal);
    EXPECT_NE(again, nullptr) << "a place is free again";
    stream.leave(again);
    stream.leave(reading);
    EXPECT_EQ(stream.viewerCount(), 0u);
    // Without viewers the muxer stops; the next viewer starts it again from
    // the cached group of pictures.
    stream.frame(fixture.next());
    EXPECT_NE(stream.open(refusal), nullptr);
}

} // namespace
} // namespace qvhost
