#include "host/rtsp/StreamMount.h"

#include <algorithm>
#include <string>

#include <gst/rtp/gstrtpbuffer.h>

#include "host/rtsp/ClientTimeline.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// One pipeline per stream, shared by its clients. config-interval -1 sends
// the parameter sets with every keyframe, which also marks where a group
// of pictures starts in the packets.
constexpr const char* kLaunch = "( appsrc name=src is-live=true format=time do-timestamp=false "
                                "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                "! rtph264pay name=pay0 pt=96 config-interval=-1 )";

constexpr uint32_t kReplaySqueeze = static_cast<uint32_t>(ClientTimeline::kReplaySqueeze);

// The session's transport when it is interleaved on the RTSP connection
// (a reference), or null: packets can be sent to one client only there.
GstRTSPStreamTransport* tcpTransport(GstRTSPSessionMedia* media)
{
    GstRTSPStreamTransport* transport = gst_rtsp_session_media_get_transport(media, 0);
    if (!transport)
        return nullptr;
    const GstRTSPTransport* described = gst_rtsp_stream_transport_get_transport(transport);
    if (!described || described->lower_transport != GST_RTSP_LOWER_TRANS_TCP)
        return nullptr;
    return GST_RTSP_STREAM_TRANSPORT(g_object_ref(transport));
}

// Replaces the number after "key=" in an RTP-Info value.
void setField(std::string& info, const std::string& key, uint32_t value)
{
    const std::string tag = ";" + key + "=";
    const std::size_t at = info.find(tag);
    if (at == std::string::npos)
        return;
    const std::size_t from = at + tag.size();
    const std::size_t to = info.find_first_not_of("0123456789", from);
    info.replace(from, (to == std::string::npos ? info.size() : to) - from, std::to_string(value));
}

} // namespace

// What the pipeline holds of its stream: not the stream itself, which the
// pipeline may outlive.
struct StreamMount::Link {
    std::weak_ptr<StreamMount> mount;
    const GstRTSPMedia* media;
};

StreamMount::StreamMount(std::string path, bool authenticated, std::shared_ptr<LatencyLog> latency)
    : path_(std::move(path))
    , latency_(std::move(latency))
    , factory_(gst_rtsp_media_factory_new())
{
    gst_rtsp_media_factory_set_launch(factory_, kLaunch);
    gst_rtsp_media_factory_set_shared(factory_, TRUE);
    if (authenticated)
        gst_rtsp_media_factory_add_role(factory_, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    configureHandler_ = g_signal_connect(factory_, "media-configure", G_CALLBACK(onMediaConfigure), this);
}

StreamMount::~StreamMount()
{
    g_signal_handler_disconnect(factory_, configureHandler_);
    g_object_unref(factory_);
    ite::MutexLocker lock(mutex_);
    clearMedia();
}

void StreamMount::releaseLink(gpointer link)
{
    delete static_cast<Link*>(link);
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
        const auto link = [&] { return new Link { weak_from_this(), media }; };
        const auto release = [](gpointer data, GClosure*) { releaseLink(data); };
        g_signal_connect_data(source, "need-data", G_CALLBACK(onNeedData), link(), release, GConnectFlags(0));
        g_signal_connect_data(media, "prepared", G_CALLBACK(onPrepared), link(), release, GConnectFlags(0));
        g_signal_connect_data(media, "unprepared", G_CALLBACK(onUnprepared), link(), release, GConnectFlags(0));
        GstPad* pad = gst_element_get_static_pad(payloader, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onPayloaded,
            link(), releaseLink);
        gst_object_unref(pad);
        ite::MutexLocker lock(mutex_);
        clearMedia();
        media_ = media;
        source_ = GST_APP_SRC(gst_object_ref(source));
    }
    if (payloader)
        gst_object_unref(payloader);
    if (source)
        gst_object_unref(source);
    gst_object_unref(bin);
}

void StreamMount::onNeedData(GstAppSrc*, guint, gpointer data)
{
    const auto* link = static_cast<const Link*>(data);
    if (const auto mount = link->mount.lock())
        mount->prime(link->media);
}

void StreamMount::prime(const GstRTSPMedia* media)
{
    ite::MutexLocker lock(mutex_);
    if (media != media_ || feed_ || prepared_)
        return;
    priming_ = true;
    startFeed();
}

void StreamMount::onPrepared(GstRTSPMedia* media, gpointer data)
{
    if (const auto mount = static_cast<const Link*>(data)->mount.lock())
        mount->prepared(media);
}

void StreamMount::prepared(const GstRTSPMedia* media)
{
    ite::MutexLocker lock(mutex_);
    if (media != media_)
        return;
    prepared_ = true;
    priming_ = false;
}

bool StreamMount::startFeed()
{
    feed_ = std::make_shared<ClientFeed>(source_, latency_);
    {
        ite::MutexLocker packets(packetsMutex_);
        packets_.clear();
        sentFeed_ = feed_;
    }
    const std::vector<SharedFrame>& cached = cache_.frames();
    pushedGroup_ = cached.empty() ? nullptr : cached.front().bytes.get();
    pushedCount_ = cached.size();
    if (feed_->start(cached))
        return true;
    feed_.reset();
    return false;
}

void StreamMount::notePushed()
{
    const std::vector<SharedFrame>& cached = cache_.frames();
    pushedGroup_ = cached.empty() ? nullptr : cached.front().bytes.get();
    pushedCount_ = cached.size();
}

bool StreamMount::push(const SharedFrame& frame)
{
    const uint64_t before = feed_->droppedFrames();
    const bool alive = feed_->push(frame);
    const uint64_t dropped = feed_->droppedFrames() - before;
    if (anyStarted())
        droppedFrames_ += dropped;
    if (dropped || frame.afterGap) {
        // A hole in what the payloader got: no replay until the next group.
        ite::MutexLocker packets(packetsMutex_);
        packets_.breakGroup();
    }
    return alive;
}

bool StreamMount::catchUp()
{
    const std::vector<SharedFrame>& cached = cache_.frames();
    if (cached.empty())
        return true;
    // The same group: the frames after those it had; a newer one: all of it.
    const std::size_t from = cached.front().bytes.get() == pushedGroup_ ? pushedCount_ : 0;
    for (std::size_t i = from; i < cached.size(); ++i)
        if (!push(cached[i]))
            return false;
    notePushed();
    return true;
}

void StreamMount::onUnprepared(GstRTSPMedia* media, gpointer data)
{
    if (const auto mount = static_cast<const Link*>(data)->mount.lock())
        mount->unprepared(media);
}

void StreamMount::unprepared(const GstRTSPMedia* media)
{
    ite::MutexLocker lock(mutex_);
    if (media == media_)
        clearMedia();
}

void StreamMount::clearMedia()
{
    players_.clear();
    for (Join& join : joins_)
        gst_buffer_list_unref(join.packets);
    joins_.clear();
    feed_.reset();
    priming_ = false;
    prepared_ = false;
    if (source_)
        gst_object_unref(source_);
    source_ = nullptr;
    media_ = nullptr;
    ite::MutexLocker packets(packetsMutex_);
    packets_.clear();
    sentFeed_.reset();
}

bool StreamMount::serves(const GstRTSPMedia* media) const
{
    ite::MutexLocker lock(mutex_);
    return media && media == media_;
}

void StreamMount::dropJoin(std::vector<Join>& joins, const GstRTSPSessionMedia* media)
{
    std::erase_if(joins, [&](const Join& join) {
        if (join.media != media)
            return false;
        gst_buffer_list_unref(join.packets);
        return true;
    });
}

void StreamMount::answeringPlay(GstRTSPSession* session, GstRTSPSessionMedia* media, GstRTSPMessage* answer)
{
    GstRTSPStatusCode code = GST_RTSP_STS_INVALID;
    if (gst_rtsp_message_get_type(answer) != GST_RTSP_MESSAGE_RESPONSE
        || gst_rtsp_message_parse_response(answer, &code, nullptr, nullptr) != GST_RTSP_OK || code != GST_RTSP_STS_OK)
        return;
    ite::MutexLocker lock(mutex_);
    if (!source_ || findPlayer(media))
        return;
    // Counted from its answer on, which the client may act on at once.
    players_.push_back({ session, media, false });
    dropJoin(joins_, media);
    // The first player has the cached frames through the payloader.
    if (!feed_ || !anyStarted())
        return;
    GstRTSPStreamTransport* transport = tcpTransport(media);
    if (!transport)
        return;
    g_object_unref(transport);
    GstBufferList* packets = nullptr;
    {
        ite::MutexLocker lockPackets(packetsMutex_);
        packets = packets_.replay(kReplaySqueeze);
    }
    if (!packets)
        return;
    const RtpGroupCache::Header first = RtpGroupCache::headerOf(gst_buffer_list_get(packets, 0));
    const RtpGroupCache::Header last
        = RtpGroupCache::headerOf(gst_buffer_list_get(packets, gst_buffer_list_length(packets) - 1));
    gchar* value = nullptr;
    if (!first.valid || gst_rtsp_message_get_header(answer, GST_RTSP_HDR_RTP_INFO, &value, 0) != GST_RTSP_OK) {
        gst_buffer_list_unref(packets);
        return;
    }
    // The client's first packet is the replay's, with its squeezed time.
    std::string info = value;
    setField(info, "seq", first.sequence);
    setField(info, "rtptime", first.timestamp);
    gst_rtsp_message_remove_header(answer, GST_RTSP_HDR_RTP_INFO, -1);
    gst_rtsp_message_add_header(answer, GST_RTSP_HDR_RTP_INFO, info.c_str());
    joins_.push_back({ media, packets, last.sequence });
}

StreamMount::Player* StreamMount::findPlayer(const GstRTSPSessionMedia* media)
{
    const auto found = std::ranges::find_if(players_, [&](const Player& p) { return p.media == media; });
    return found == players_.end() ? nullptr : &*found;
}

bool StreamMount::anyStarted() const
{
    return std::ranges::any_of(players_, [](const Player& p) { return p.started; });
}

void StreamMount::playing(GstRTSPSession* session, GstRTSPSessionMedia* media)
{
    GstBufferList* replay = nullptr;
    {
        ite::MutexLocker lock(mutex_);
        if (!source_)
            return;
        if (!findPlayer(media))
            players_.push_back({ session, media, false });
        Player* player = findPlayer(media);
        if (player->started)
            return;
        const bool first = !anyStarted();
        player->started = true;
        if (first) {
            // The cached frames go through the payloader, those that came
            // after the media's first ones when it has them.
            dropJoin(joins_, media);
            if (!(feed_ ? catchUp() : startFeed()))
                dropPlayer(media);
            return;
        }
        const auto join = std::ranges::find_if(joins_, [&](const Join& j) { return j.media == media; });
        if (join == joins_.end())
            return;
        replay = join->packets;
        // What the payloader made since the answer: the client's transport
        // was not active yet.
        ite::MutexLocker packets(packetsMutex_);
        if (GstBufferList* since = packets_.replay(kReplaySqueeze, &join->last)) {
            replay = gst_buffer_list_make_writable(replay);
            for (guint i = 0; i < gst_buffer_list_length(since); ++i)
                gst_buffer_list_add(replay, gst_buffer_ref(gst_buffer_list_get(since, i)));
            gst_buffer_list_unref(since);
        }
        joins_.erase(join);
    }
    // Queued on the client's connection before any live packet: the
    // connection takes one batch at a time, and the live packets wait in
    // the transport's backlog behind it.
    if (GstRTSPStreamTransport* transport = tcpTransport(media)) {
        gst_rtsp_stream_transport_send_rtp_list(transport, replay);
        g_object_unref(transport);
    }
    gst_buffer_list_unref(replay);
}

void StreamMount::paused(GstRTSPSessionMedia* media)
{
    ite::MutexLocker lock(mutex_);
    dropJoin(joins_, media);
    dropPlayer(media);
}

void StreamMount::ended(const GstRTSPSession* session)
{
    ite::MutexLocker lock(mutex_);
    std::vector<const GstRTSPSessionMedia*> medias;
    for (const Player& player : players_)
        if (player.session == session)
            medias.push_back(player.media);
    for (const GstRTSPSessionMedia* media : medias) {
        dropJoin(joins_, media);
        dropPlayer(media);
    }
}

void StreamMount::dropPlayer(const GstRTSPSessionMedia* media)
{
    std::erase_if(players_, [&](const Player& p) { return p.media == media; });
    if (!players_.empty() || !feed_)
        return;
    // Nobody watches: the payloader gets nothing, and the next player starts
    // afresh from the cached frames.
    feed_.reset();
    ite::MutexLocker packets(packetsMutex_);
    packets_.clear();
    sentFeed_.reset();
}

GstPadProbeReturn StreamMount::onPayloaded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (const auto mount = static_cast<const Link*>(data)->mount.lock())
        mount->payloaded(info);
    return GST_PAD_PROBE_OK;
}

void StreamMount::payloaded(GstPadProbeInfo* info)
{
    ite::MutexLocker lock(packetsMutex_);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            keep(gst_buffer_list_get(list, i));
    } else {
        keep(GST_PAD_PROBE_INFO_BUFFER(info));
    }
}

void StreamMount::keep(GstBuffer* packet)
{
    if (packets_.add(packet).marker && sentFeed_)
        sentFeed_->sent(GST_BUFFER_PTS(packet));
}

void StreamMount::frame(const SharedFrame& frame)
{
    ite::MutexLocker lock(mutex_);
    cache_.add(frame);
    // Nothing for a media that is prepared but not played: its pipeline
    // holds what it is given (a session that set up and never played).
    if (!feed_ || (!priming_ && !anyStarted()))
        return;
    const bool alive = push(frame);
    notePushed();
    if (!alive) {
        feed_.reset();
        players_.clear();
        ite::MutexLocker packets(packetsMutex_);
        sentFeed_.reset();
    }
}

uint64_t StreamMount::droppedFrames() const
{
    ite::MutexLocker lock(mutex_);
    return droppedFrames_;
}

std::size_t StreamMount::clientCount() const
{
    ite::MutexLocker lock(mutex_);
    return players_.size();
}

} // namespace qvhost
