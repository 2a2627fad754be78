#pragma once
// Muxes one stream's H.264 frames into fragmented MP4 with GStreamer (appsrc,
// h264parse, mp4mux, appsink), one fragment per frame so that a frame
// leaves as soon as the next one comes in. Hands on the initialization
// segment (ftyp and moov) once, then every fragment (moof and mdat), on the
// pipeline's streaming thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include "host/live/BoxSplitter.h"
#include "host/live/LiveTimeline.h"
#include "platform/Mutex.h"

namespace qvhost {

class Mp4Fragmenter {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    struct Output {
        std::function<void(Bytes)> header;
        std::function<void(Bytes, bool keyframe)> fragment;
    };

    explicit Mp4Fragmenter(Output output);
    // Stops the pipeline: no output comes after it.
    ~Mp4Fragmenter();
    Mp4Fragmenter(const Mp4Fragmenter&) = delete;
    Mp4Fragmenter& operator=(const Mp4Fragmenter&) = delete;

    // False with error set when GStreamer lacks an element.
    bool start(std::string& error);
    // Queues a frame (Annex B access unit) with its times; never waits for
    // the muxer. Frames are given in decode order, the first a keyframe
    // with its parameter sets.
    void push(const std::vector<uint8_t>& frame, bool keyframe, LiveTimeline::Times times);
    // True once the pipeline reported an error: it muxes nothing more.
    bool failed() const { return failed_.load(); }

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onMessage(GstBus* bus, GstMessage* message, gpointer self);
    void take(GstBuffer* buffer);

    const Output output_;
    GstElement* pipeline_ = nullptr;
    GstAppSrc* source_ = nullptr;
    std::atomic<bool> failed_ { false };
    // The streaming thread's own: bytes not yet split into boxes, and the
    // fragment being gathered.
    BoxSplitter boxes_;
    std::vector<uint8_t> gathered_;
    bool headerSent_ = false;
    // The keyframe marks of the frames pushed and not yet out, oldest first:
    // each fragment holds one frame.
    ite::Mutex marksMutex_; // guards marks_
    std::deque<bool> marks_ GUARDED_BY(marksMutex_);
};

} // namespace qvhost
