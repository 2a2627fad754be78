// A client that falls behind loses frames until the next keyframe, and the
// frames it does get still decode.

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "host/rtsp/ClientFeed.h"
#include "tests/support/Eventually.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

// A client pipeline that takes nothing until it is told to drain; the sink
// notes the first byte of every buffer it gets.
class HeldPipeline {
public:
    HeldPipeline()
    {
        gst_init(nullptr, nullptr);
        pipeline_ = gst_parse_launch("appsrc name=src format=time ! fakesink name=sink sync=false", nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        // Paused, the sink holds the first buffer and the source queues the rest.
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    }
    ~HeldPipeline()
    {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    GstAppSrc* source() const
    {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
        gst_object_unref(source); // the pipeline keeps it
        return GST_APP_SRC(source);
    }

    // Plays until the source's queue is empty and, when given, the sink has
    // had the frame lastId; false when that does not come in time.
    bool drain(std::optional<int> lastId = std::nullopt)
    {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return ite::test::eventually(
            [&] {
                if (gst_app_src_get_current_level_buffers(source()) > 0)
                    return false;
                const std::vector<int> got = received();
                return !lastId || (!got.empty() && got.back() == *lastId);
            },
            10s, 5ms);
    }

    std::vector<int> received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    static GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* held = static_cast<HeldPipeline*>(self);
        guint8 first = 0;
        gst_buffer_extract(GST_PAD_PROBE_INFO_BUFFER(info), 0, &first, 1);
        std::lock_guard lock(held->mutex_);
        held->received_.push_back(first);
        return GST_PAD_PROBE_OK;
    }

    GstElement* pipeline_;
    std::mutex mutex_; // guards received_
    std::vector<int> received_;
};

SharedFrame frame(int id, bool keyframe)
{
    SharedFrame frame;
    frame.bytes = std::make_shared<const std::vector<uint8_t>>(8, static_cast<uint8_t>(id));
    frame.keyframe = keyframe;
    frame.parameterSets = keyframe;
    frame.timestamp = 1'000'000 + static_cast<uint64_t>(id) * 40000;
    return frame;
}

TEST(ClientFeed, ABehindClientSkipsToTheNextKeyframe)
{
    HeldPipeline pipeline;
    ClientFeed feed(pipeline.source(), std::make_shared<LatencyLog>());
    ASSERT_TRUE(feed.start({}));
    // With nothing cached, a client starts at a keyframe.
    EXPECT_TRUE(feed.push(frame(1, false)));
    const int limit = static_cast<int>(ClientFeed::kMaxQueuedFrames);
    for (int id = 2; id < 2 + limit + 1; ++id)
        EXPECT_TRUE(feed.push(frame(id, id == 2)));
    // Behind now: these are dropped, even the keyframe while still behind.
    for (int id = 200; id < 203; ++id)
        EXPECT_TRUE(feed.push(frame(id, id == 201)));
    ASSERT_TRUE(pipeline.drain());
    // Caught up, but mid-group: it waits for the keyframe.
    EXPECT_TRUE(feed.push(frame(210, false)));
    EXPECT_TRUE(feed.push(frame(211, true)));
    EXPECT_TRUE(feed.push(frame(212, false)));
    ASSERT_TRUE(pipeline.drain(212));

    // The queue, whole and in order (its last frame may have found room
    // while the sink took the first), then the new group.
    const std::vector<int> received = pipeline.received();
    ASSERT_GE(received.size(), static_cast<std::size_t>(limit) + 2);
    const std::size_t queued = received.size() - 2;
    for (std::size_t i = 0; i < queued; ++i)
        EXPECT_EQ(received[i], static_cast<int>(i) + 2);
    EXPECT_LE(queued, static_cast<std::size_t>(limit) + 1);
    EXPECT_EQ(received[queued], 211);
    EXPECT_EQ(received[queued + 1], 212);
    // Counted as dropped for being behind: what found no room, the three
    // while behind and 210 after; not the first frame, before any keyframe.
    EXPECT_EQ(feed.droppedFrames(), static_cast<uint64_t>(limit) + 1 - queued + 3 + 1);
}

TEST(ClientFeed, ReplaysTheCachedGroupFirst)
{
    HeldPipeline pipeline;
    ClientFeed feed(pipeline.source(), std::make_shared<LatencyLog>());
    ASSERT_TRUE(feed.start({ frame(1, true), frame(2, false), frame(3, false) }));
    EXPECT_TRUE(feed.push(frame(4, false)));
    ASSERT_TRUE(pipeline.drain(4));
    EXPECT_EQ(pipeline.received(), (std::vector<int> { 1, 2, 3, 4 }));
}

} // namespace
} // namespace qvhost
