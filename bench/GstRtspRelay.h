#pragma once
// The yardstick for the gateway's cost per client: a plain GStreamer RTSP
// server relaying one H.264 stream with shared media, as the server's own
// examples do (appsrc into rtph264pay, one pipeline for every client). It is
// a frame sink, so that it is fed exactly as the gateway is.

#include <atomic>
#include <string>
#include <thread>

#include <gst/app/gstappsrc.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace bench {

class GstRtspRelay : public qvhost::FrameSink {
public:
    GstRtspRelay();
    ~GstRtspRelay() override;
    GstRtspRelay(const GstRtspRelay&) = delete;
    GstRtspRelay& operator=(const GstRtspRelay&) = delete;

    // Listens on loopback at any free port; the stream is at /relay.
    bool start();
    int port() const { return port_; }

    void frame(const qvhost::DeliveredFrame& frame) override;

private:
    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self);
    static void onUnprepared(GstRTSPMedia* media, gpointer self);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    std::thread loopThread_;
    int port_ = 0;

    ite::Mutex mutex_; // guards source_
    GstAppSrc* source_ GUARDED_BY(mutex_) = nullptr; // the shared media's, while prepared
};

} // namespace bench
