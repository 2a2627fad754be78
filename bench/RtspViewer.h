#pragma once
// One GStreamer viewer of an RTSP stream over TCP (rtspsrc, depayloader,
// libav's H.264 decoder) that notes when its first picture is decoded.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gst/gst.h>

#include "bench/Percentiles.h"

namespace bench {

class RtspViewer {
    using Clock = std::chrono::steady_clock;

public:
    RtspViewer(const std::string& url, int latencyMs)
    {
        const std::string launch = "rtspsrc location=" + url + " protocols=tcp latency=" + std::to_string(latencyMs)
            + " ! rtph264depay ! avdec_h264 ! fakesink name=sink sync=false";
        pipeline_ = gst_parse_launch(launch.c_str(), nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onPicture, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        started_ = Clock::now();
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~RtspViewer()
    {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    // Milliseconds from the start to the first decoded picture; -1 when none
    // came within limit.
    double firstPictureMs(std::chrono::milliseconds limit)
    {
        const auto end = started_ + limit;
        while (pictures_.load() == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pictures_.load() == 0)
            return -1;
        return std::chrono::duration<double, std::milli>(first_.load() - started_).count();
    }
    long pictures() const { return pictures_.load(); }

private:
    static GstPadProbeReturn onPicture(GstPad*, GstPadProbeInfo*, gpointer self)
    {
        auto* viewer = static_cast<RtspViewer*>(self);
        if (viewer->pictures_.fetch_add(1) == 0)
            viewer->first_.store(Clock::now());
        return GST_PAD_PROBE_OK;
    }

    GstElement* pipeline_;
    Clock::time_point started_;
    std::atomic<Clock::time_point> first_ {};
    std::atomic<long> pictures_ { 0 };
};

// Viewers that join one after another, each waiting up to 10 s for its
// first picture: the times of those that got one, and how many got none.
struct FirstPictures {
    Percentiles ms;
    int failed = 0;
};
inline FirstPictures firstPictures(const std::string& url, int latencyMs, int viewers)
{
    FirstPictures result;
    for (int i = 0; i < viewers; ++i) {
        RtspViewer viewer(url, latencyMs);
        const double ms = viewer.firstPictureMs(std::chrono::seconds(10));
        if (ms < 0)
            ++result.failed;
        else
            result.ms.add(ms);
        // Lands the next one elsewhere in the 480 ms group.
        std::this_thread::sleep_for(std::chrono::milliseconds(110 + 37 * i % 200));
    }
    return result;
}

} // namespace bench
