#include "host/gateway/StreamMount.h"

#include <algorithm>

#include <gst/rtp/gstrtpbuffer.h>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// One pipeline per client (the factory is not shared), so that each starts
// with its own replay of the cached group of pictures. config-interval -1
// sends the parameter sets with every keyframe.
constexpr const char* kLaunch = "( appsrc name=src is-live=true format=time do-timestamp=false "
                                "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                "! rtph264pay name=pay0 pt=96 config-interval=-1 )";

// True when the buffer is the last RTP packet of its frame.
bool endsFrame(GstBuffer* buffer)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return false;
    const bool marker = gst_rtp_buffer_get_marker(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    return marker;
}

} // namespace

// What a client's pipeline holds of its stream and feed: neither is kept
// alive by the pipeline, which may outlive both.
struct StreamMount::ClientLink {
    std::weak_ptr<StreamMount> mount;
    std::weak_ptr<ClientFeed> feed;
    const ClientFeed* key;
};

StreamMount::StreamMount(std::string path, bool authenticated, std::shared_ptr<LatencyLog> latency)
    : path_(std::move(path))
    , latency_(std::move(latency))
    , factory_(gst_rtsp_media_factory_new())
{
    gst_rtsp_media_factory_set_launch(factory_, kLaunch);
    gst_rtsp_media_factory_set_shared(factory_, FALSE);
    if (authenticated)
        gst_rtsp_media_factory_add_role(factory_, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    configureHandler_ = g_signal_connect(factory_, "media-configure", G_CALLBACK(onMediaConfigure), this);
}

StreamMount::~StreamMount()
{
    g_signal_handler_disconnect(factory_, configureHandler_);
    g_object_unref(factory_);
}

void StreamMount::releaseLink(gpointer link, GClosure*)
{
    delete static_cast<ClientLink*>(link);
}

void StreamMount::onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self)
{
    static_cast<StreamMount*>(self)->configure(media);
}

void StreamMount::configure(GstRTSPMedia* media)
{
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "src");
    GstElement* payloader = gst_bin_get_by_name(GST_BIN(bin), "pay0");
    if (source && payloader) {
        auto client = std::make_shared<ClientFeed>(GST_APP_SRC(source), latency_);
        const auto link = [&] { return new ClientLink { weak_from_this(), client, client.get() }; };
        g_signal_connect_data(source, "need-data", G_CALLBACK(onNeedData), link(), releaseLink, GConnectFlags(0));
        g_signal_connect_data(media, "unprepared", G_CALLBACK(onUnprepared), link(), releaseLink, GConnectFlags(0));
        GstPad* pad = gst_element_get_static_pad(payloader, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onPayloaded,
            link(), [](gpointer data) { delete static_cast<ClientLink*>(data); });
        gst_object_unref(pad);
        ite::MutexLocker lock(mutex_);
        clients_.push_back(std::move(client));
    }
    if (payloader)
        gst_object_unref(payloader);
    if (source)
        gst_object_unref(source);
    gst_object_unref(bin);
}

void StreamMount::onNeedData(GstAppSrc*, guint, gpointer data)
{
    const auto* link = static_cast<const ClientLink*>(data);
    const auto mount = link->mount.lock();
    const auto client = link->feed.lock();
    if (mount && client)
        mount->startClient(client);
}

void StreamMount::startClient(const std::shared_ptr<ClientFeed>& client)
{
    ite::MutexLocker lock(mutex_);
    if (!client->started() && !client->start(cache_.frames()))
        std::erase(clients_, client);
}

void StreamMount::onUnprepared(GstRTSPMedia*, gpointer data)
{
    const auto* link = static_cast<const ClientLink*>(data);
    if (const auto mount = link->mount.lock())
        mount->removeClient(link->key);
}

void StreamMount::removeClient(const ClientFeed* client)
{
    ite::MutexLocker lock(mutex_);
    std::erase_if(clients_, [&](const auto& c) { return c.get() == client; });
}

GstPadProbeReturn StreamMount::onPayloaded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto* link = static_cast<const ClientLink*>(data);
    GstBuffer* last = nullptr;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        if (const guint n = gst_buffer_list_length(list))
            last = gst_buffer_list_get(list, n - 1);
    } else {
        last = GST_PAD_PROBE_INFO_BUFFER(info);
    }
    if (last && endsFrame(last))
        if (const auto client = link->feed.lock())
            client->sent(GST_BUFFER_PTS(last));
    return GST_PAD_PROBE_OK;
}

void StreamMount::frame(const SharedFrame& frame)
{
    ite::MutexLocker lock(mutex_);
    cache_.add(frame);
    // Counted outside the lambda, which the lock analysis sees as a function
    // of its own that holds nothing.
    uint64_t dropped = 0;
    std::erase_if(clients_, [&](const std::shared_ptr<ClientFeed>& client) {
        if (!client->started())
            return false;
        const uint64_t before = client->droppedFrames();
        const bool alive = client->push(frame);
        dropped += client->droppedFrames() - before;
        return !alive;
    });
    droppedFrames_ += dropped;
}

uint64_t StreamMount::droppedFrames() const
{
    ite::MutexLocker lock(mutex_);
    return droppedFrames_;
}

std::size_t StreamMount::clientCount() const
{
    ite::MutexLocker lock(mutex_);
    return clients_.size();
}

} // namespace qvhost
