/*
 * Feeds H.264 frames to a GStreamer pipeline and regroups the MP4 boxes that come out into one
 * header and a run of fragments. push() runs on the caller's thread, take() on the pipeline's;
 * they share the keyframe marks, under marksMutex_, and failed_. Until start() has succeeded,
 * push() does nothing. An error while running only sets failed_, for the owner to see and destroy
 * the object.
 */
#include "host/live/Mp4Fragmenter.h"

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// fragment-duration 1 ms: every frame lasts longer, so each closes its own
// fragment. streamable: the moov comes first and is never rewritten.
constexpr const char* kLaunch = "appsrc name=src is-live=true format=time do-timestamp=false max-bytes=0 "
                                "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                "! h264parse ! video/x-h264,stream-format=avc,alignment=au "
                                "! mp4mux fragment-duration=1 streamable=true "
                                "! appsink name=sink sync=false max-buffers=0";

} // namespace

Mp4Fragmenter::Mp4Fragmenter(Output output)
    : output_(std::move(output))
{
}

Mp4Fragmenter::~Mp4Fragmenter()
{
    if (!pipeline_)
        return;
    // Going to NULL ends the streaming thread, whose callbacks use this object, before the members
    // go. source_ is a reference of its own from gst_bin_get_by_name() and is released apart from
    // the pipeline.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(source_);
    gst_object_unref(pipeline_);
}

bool Mp4Fragmenter::start(std::string& error)
{
    gst_init(nullptr, nullptr);
    GError* parseError = nullptr;
    pipeline_ = gst_parse_launch(kLaunch, &parseError);
    // gst_parse_launch() can return a partial pipeline along with an error, so both are checked
    // and freed; the null pipeline_ then tells the destructor that there is nothing to stop.
    if (!pipeline_ || parseError) {
        error = std::string("cannot make the live muxer: ") + (parseError ? parseError->message : "no pipeline");
        if (parseError)
            g_error_free(parseError);
        if (pipeline_)
            gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        return false;
    }
    source_ = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline_), "src"));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, onMessage, this, nullptr);
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = "the live muxer does not start";
        failed_ = true;
        return false;
    }
    return true;
}

GstBusSyncReply Mp4Fragmenter::onMessage(GstBus*, GstMessage* message, gpointer self)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        static_cast<Mp4Fragmenter*>(self)->failed_ = true;
    // A sync handler that drops a message must release it itself. Nothing here reads the bus
    // later, so messages let through would pile up.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void Mp4Fragmenter::push(const std::vector<uint8_t>& frame, bool keyframe, LiveTimeline::Times times)
{
    if (!source_ || failed_.load())
        return;
    GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(times.pts);
    GST_BUFFER_DTS(buffer) = static_cast<GstClockTime>(times.dts);
    if (!keyframe)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    {
        ite::MutexLocker lock(marksMutex_);
        // Marked before the buffer goes in, or the streaming thread could bring out the fragment
        // before its mark is there.
        marks_.push_back(keyframe);
    }
    if (gst_app_src_push_buffer(source_, buffer) != GST_FLOW_OK)
        failed_ = true;
}

GstFlowReturn Mp4Fragmenter::onSample(GstAppSink* sink, gpointer self)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample))
        static_cast<Mp4Fragmenter*>(self)->take(buffer);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void Mp4Fragmenter::take(GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    std::vector<BoxSplitter::Box> boxes;
    if (!boxes_.feed(map.data, map.size, boxes))
        failed_ = true;
    gst_buffer_unmap(buffer, &map);
    for (BoxSplitter::Box& box : boxes) {
        // The boxes ftyp, moov, moof, mdat, moof, mdat give one header and two fragments: ftyp or
        // moof starts a new gathering, moov or mdat completes it.
        if (box.type == "ftyp" || box.type == "moof") {
            gathered_ = std::move(box.bytes);
        } else if (box.type == "moov" && !headerSent_) {
            gathered_.insert(gathered_.end(), box.bytes.begin(), box.bytes.end());
            headerSent_ = true;
            output_.header(std::make_shared<const std::vector<uint8_t>>(std::move(gathered_)));
            // A moved-from vector has no certain content, and the mdat branch takes anything left
            // in it for a moof.
            gathered_.clear();
        } else if (box.type == "mdat" && headerSent_ && !gathered_.empty()) {
            gathered_.insert(gathered_.end(), box.bytes.begin(), box.bytes.end());
            bool keyframe = false;
            {
                // Released before output_.fragment(), so that push() does not wait while the
                // viewers are fed.
                ite::MutexLocker lock(marksMutex_);
                if (!marks_.empty()) {
                    keyframe = marks_.front();
                    marks_.pop_front();
                }
            }
            output_.fragment(std::make_shared<const std::vector<uint8_t>>(std::move(gathered_)), keyframe);
            gathered_.clear();
        }
        // Anything else (mfra at the end) is of no use to a live viewer.
    }
}

} // namespace qvhost
