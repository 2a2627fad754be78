#include "bench/GstRtspRelay.h"

#include "platform/MutexLocker.h"

namespace bench {

GstRtspRelay::GstRtspRelay() = default;

GstRtspRelay::~GstRtspRelay()
{
    if (loop_) {
        g_main_loop_quit(loop_);
        loopThread_.join();
    }
    {
        ite::MutexLocker lock(mutex_);
        if (source_)
            gst_object_unref(source_);
        source_ = nullptr;
    }
    if (server_) {
        while (GSource* source = g_main_context_find_source_by_user_data(context_, server_))
            g_source_destroy(source);
        g_object_unref(server_);
    }
    if (loop_)
        g_main_loop_unref(loop_);
    if (context_)
        g_main_context_unref(context_);
}

bool GstRtspRelay::start()
{
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, "127.0.0.1");
    gst_rtsp_server_set_service(server_, "0");
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory,
        "( appsrc name=src is-live=true format=time do-timestamp=true "
        "caps=video/x-h264,stream-format=byte-stream,alignment=au "
        "! rtph264pay name=pay0 pt=96 config-interval=-1 )");
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), this);
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    gst_rtsp_mount_points_add_factory(points, "/relay", factory);
    g_object_unref(points);
    if (gst_rtsp_server_attach(server_, context_) == 0)
        return false;
    port_ = gst_rtsp_server_get_bound_port(server_);
    loopThread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    return true;
}

void GstRtspRelay::onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self)
{
    auto* relay = static_cast<GstRtspRelay*>(self);
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "src");
    gst_object_unref(bin);
    if (!source)
        return;
    g_signal_connect(media, "unprepared", G_CALLBACK(onUnprepared), self);
    ite::MutexLocker lock(relay->mutex_);
    if (relay->source_)
        gst_object_unref(relay->source_);
    relay->source_ = GST_APP_SRC(source);
}

void GstRtspRelay::onUnprepared(GstRTSPMedia*, gpointer self)
{
    auto* relay = static_cast<GstRtspRelay*>(self);
    ite::MutexLocker lock(relay->mutex_);
    if (relay->source_)
        gst_object_unref(relay->source_);
    relay->source_ = nullptr;
}

void GstRtspRelay::frame(const qvhost::DeliveredFrame& frame)
{
    ite::MutexLocker lock(mutex_);
    if (!source_)
        return;
    GstBuffer* buffer = gst_buffer_new_memdup(frame.data, frame.size);
    gst_app_src_push_buffer(source_, buffer);
}

} // namespace bench
