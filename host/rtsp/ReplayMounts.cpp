#include "host/rtsp/ReplayMounts.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <gst/app/gstappsrc.h>

#include "host/record/RecordingIndex.h"
#include "host/rtsp/ReplayFeed.h"
#include "host/rtsp/ReplayRange.h"
#include "host/rtsp/StreamMount.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

constexpr const char* kFeedKey = "qvhost-replay-feed";
// At most this much of pictures waits in the source: the reader stays a
// few pictures ahead of the network.
constexpr guint64 kQueuedBytes = 128 << 10;
constexpr const char* kLaunch = "( appsrc name=src ! rtph264pay name=pay0 pt=96 config-interval=-1 )";

std::shared_ptr<ReplayFeed> feedOf(GstRTSPMedia* media)
{
    auto* held
        = media ? static_cast<std::shared_ptr<ReplayFeed>*>(g_object_get_data(G_OBJECT(media), kFeedKey)) : nullptr;
    return held ? *held : nullptr;
}

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const gchar* header(GstRTSPMessage* message, GstRTSPHeaderField field)
{
    gchar* value = nullptr;
    return gst_rtsp_message_get_header(message, field, &value, 0) == GST_RTSP_OK ? value : nullptr;
}

void onNeedData(GstAppSrc* source, guint, gpointer feed)
{
    (*static_cast<std::shared_ptr<ReplayFeed>*>(feed))->feed(source);
}

GstPadProbeReturn onPayloaded(GstPad*, GstPadProbeInfo* info, gpointer feed)
{
    ReplayFeed& f = **static_cast<std::shared_ptr<ReplayFeed>*>(feed);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* packet = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        f.stamp(packet);
        GST_PAD_PROBE_INFO_DATA(info) = packet;
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            f.stamp(gst_buffer_list_get_writable(list, i));
        GST_PAD_PROBE_INFO_DATA(info) = list;
    }
    return GST_PAD_PROBE_OK;
}

void releaseFeed(gpointer feed)
{
    delete static_cast<std::shared_ptr<ReplayFeed>*>(feed);
}

} // namespace

ReplayMounts::ReplayMounts(RecordingIndex& index, bool authenticated)
    : index_(index)
    , authenticated_(authenticated)
{
}

ReplayMounts::~ReplayMounts() = default;

std::string ReplayMounts::pathOf(const std::string& camera, int encoder)
{
    return "/replay/" + camera + "/" + std::to_string(encoder);
}

void ReplayMounts::mountRecorded(GstRTSPMountPoints* points)
{
    for (const auto& [camera, encoder] : index_.encoders())
        mount(points, camera, encoder);
}

void ReplayMounts::mount(GstRTSPMountPoints* points, const std::string& camera, int encoder)
{
    Source* source = nullptr;
    {
        ite::MutexLocker lock(mutex_);
        if (!mounted_.insert({ camera, encoder }).second)
            return;
        sources_.push_back(std::make_unique<Source>(Source { this, camera, encoder }));
        source = sources_.back().get();
    }
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, kLaunch);
    // A session's own pipeline, started again from where its PLAY asks.
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    gst_rtsp_media_factory_set_suspend_mode(factory, GST_RTSP_SUSPEND_MODE_RESET);
    gst_rtsp_media_factory_set_protocols(
        factory, GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_TCP | GST_RTSP_LOWER_TRANS_UDP));
    if (authenticated_)
        gst_rtsp_media_factory_add_role(factory, StreamMount::kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
            G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), source);
    gst_rtsp_mount_points_add_factory(points, pathOf(camera, encoder).c_str(), factory);
}

void ReplayMounts::onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer source)
{
    const auto* s = static_cast<const Source*>(source);
    s->mounts->configure(media, *s);
}

void ReplayMounts::configure(GstRTSPMedia* media, const Source& source)
{
    auto feed = std::make_shared<ReplayFeed>(index_, source.camera, source.encoder);
    // Described from the newest segment; prepared from the recording's start.
    if (const auto extent = feed->extent())
        feed->seek(extent->first, extent->second + 1);
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* element = gst_bin_get_by_name(GST_BIN(bin), "src");
    GstElement* payloader = gst_bin_get_by_name(GST_BIN(bin), "pay0");
    if (element && payloader) {
        GstAppSrc* appsrc = GST_APP_SRC(element);
        if (GstCaps* caps = feed->caps()) {
            gst_app_src_set_caps(appsrc, caps);
            gst_caps_unref(caps);
        }
        g_object_set(appsrc, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes", kQueuedBytes, nullptr);
        GstAppSrcCallbacks callbacks {};
        callbacks.need_data = onNeedData;
        gst_app_src_set_callbacks(appsrc, &callbacks, new std::shared_ptr<ReplayFeed>(feed), releaseFeed);
        GstPad* pad = gst_element_get_static_pad(payloader, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onPayloaded,
            new std::shared_ptr<ReplayFeed>(feed), releaseFeed);
        gst_object_unref(pad);
        g_object_set_data_full(G_OBJECT(media), kFeedKey, new std::shared_ptr<ReplayFeed>(feed), releaseFeed);
    }
    if (payloader)
        gst_object_unref(payloader);
    if (element)
        gst_object_unref(element);
    gst_object_unref(bin);
}

gchar* ReplayMounts::onCheckRequirements(GstRTSPClient*, GstRTSPContext*, gchar** required, gpointer)
{
    std::string unsupported;
    for (gchar** r = required; r && *r; ++r)
        if (std::string_view(*r) != kRequirement)
            unsupported += (unsupported.empty() ? "" : ", ") + std::string(*r);
    // An empty text says every one is supported; none, that none is.
    return g_strdup(unsupported.c_str());
}

GstRTSPStatusCode ReplayMounts::onPrePlay(GstRTSPClient*, GstRTSPContext* context, gpointer self)
{
    return static_cast<ReplayMounts*>(self)->prePlay(context);
}

GstRTSPStatusCode ReplayMounts::prePlay(GstRTSPContext* context)
{
    if (!context->sessmedia || !context->request)
        return GST_RTSP_STS_OK;
    GstRTSPMedia* media = gst_rtsp_session_media_get_media(context->sessmedia);
    const auto feed = feedOf(media);
    if (!feed)
        return GST_RTSP_STS_OK;
    GstRTSPMessage* request = context->request;
    // Forwards at the recorded rate only.
    for (const GstRTSPHeaderField field : { GST_RTSP_HDR_SCALE, GST_RTSP_HDR_SPEED }) {
        if (const gchar* value = header(request, field)) {
            char* end = nullptr;
            const double scale = std::strtod(value, &end);
            if (end == value || scale != 1.0)
                return GST_RTSP_STS_OPTION_NOT_SUPPORTED;
            gst_rtsp_message_remove_header(request, field, -1);
        }
    }
    const gchar* rateControl = header(request, GST_RTSP_HDR_RATE_CONTROL);
    const bool clientPaced = rateControl && std::string_view(rateControl) == "no";
    const auto extent = feed->extent();
    if (!extent)
        return GST_RTSP_STS_INVALID_RANGE;
    const GstRTSPMediaStatus status = gst_rtsp_media_get_status(media);
    std::optional<std::pair<int64_t, int64_t>> wanted;
    if (const gchar* range = header(request, GST_RTSP_HDR_RANGE)) {
        std::string why;
        const auto times = ReplayRange::parse(range, nowUs(), why);
        if (!times)
            return GST_RTSP_STS_INVALID_RANGE;
        const int64_t base = times->clock ? 0 : extent->first;
        wanted = std::pair { base + times->startUs, times->endUs ? base + *times->endUs : extent->second + 1 };
        // The range itself is the recording's: the server seeks nothing.
        gst_rtsp_message_remove_header(request, GST_RTSP_HDR_RANGE, -1);
    } else if (status == GST_RTSP_MEDIA_STATUS_SUSPENDED) {
        // The first play, or one after a pause: on from where it was.
        wanted = std::pair { feed->lastStampedUs().value_or(extent->first), feed->endUs() };
    }
    if (wanted) {
        if (wanted->first >= extent->second || wanted->second <= extent->first
            || !feed->seek(wanted->first, wanted->second))
            return GST_RTSP_STS_INVALID_RANGE;
        // A playing session starts again from the new place: stopped first,
        // so that nothing of the new place goes to the old pipeline.
        if (status == GST_RTSP_MEDIA_STATUS_PREPARED) {
            gst_rtsp_media_suspend(media);
            if (!feed->seek(wanted->first, wanted->second))
                return GST_RTSP_STS_INVALID_RANGE;
        }
    }
    if (const gchar* sequence = header(request, GST_RTSP_HDR_CSEQ))
        feed->setSequence(uint8_t(std::strtoul(sequence, nullptr, 10)));
    feed->setClientPaced(clientPaced);
    gst_rtsp_media_set_rate_control(media, !clientPaced);
    return GST_RTSP_STS_OK;
}

void ReplayMounts::answeringPlay(GstRTSPSessionMedia* sessionMedia, GstRTSPMessage* answer)
{
    const auto feed = feedOf(gst_rtsp_session_media_get_media(sessionMedia));
    if (!feed || !answer)
        return;
    GstRTSPStatusCode code = GST_RTSP_STS_OK;
    if (gst_rtsp_message_parse_response(answer, &code, nullptr, nullptr) != GST_RTSP_OK || code != GST_RTSP_STS_OK)
        return;
    gst_rtsp_message_remove_header(answer, GST_RTSP_HDR_RANGE, -1);
    const std::string range
        = "clock=" + ReplayRange::format(feed->firstUs()) + "-" + ReplayRange::format(feed->endUs());
    gst_rtsp_message_add_header(answer, GST_RTSP_HDR_RANGE, range.c_str());
    if (feed->clientPaced())
        gst_rtsp_message_add_header(answer, GST_RTSP_HDR_RATE_CONTROL, "no");
}

} // namespace qvhost
