#pragma once
// One RTSP stream (a camera's encoder) at its path: the media factory that
// makes a pipeline per client, the current group of pictures, and the
// clients being fed. Frames come in on the encoder's thread; the clients'
// pipelines ask for their first data on their own threads.

#include <memory>
#include <string>
#include <vector>

#include <gst/rtsp-server/rtsp-server.h>

#include "host/gateway/ClientFeed.h"
#include "host/gateway/GopCache.h"
#include "host/gateway/LatencyLog.h"
#include "host/gateway/SharedFrame.h"
#include "platform/Mutex.h"

namespace qvhost {

class StreamMount : public std::enable_shared_from_this<StreamMount> {
public:
    // The role every mount grants when the server asks for credentials.
    static constexpr const char* kViewerRole = "viewer";

    StreamMount(std::string path, bool authenticated, std::shared_ptr<LatencyLog> latency);
    ~StreamMount();
    StreamMount(const StreamMount&) = delete;
    StreamMount& operator=(const StreamMount&) = delete;

    const std::string& path() const { return path_; }
    GstRTSPMediaFactory* factory() const { return factory_; }

    // Keeps the frame for new clients and queues it for every client that
    // has started. Never waits for a client.
    void frame(const SharedFrame& frame);

    // Clients with a pipeline, started or not.
    std::size_t clientCount() const;
    // Frames not sent to a client that was behind, since the start.
    uint64_t droppedFrames() const;

private:
    struct ClientLink;

    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self);
    static void onNeedData(GstAppSrc* source, guint length, gpointer link);
    static void onUnprepared(GstRTSPMedia* media, gpointer link);
    static GstPadProbeReturn onPayloaded(GstPad* pad, GstPadProbeInfo* info, gpointer link);
    static void releaseLink(gpointer link, GClosure* closure);

    void configure(GstRTSPMedia* media);
    void startClient(const std::shared_ptr<ClientFeed>& client);
    void removeClient(const ClientFeed* client);

    const std::string path_;
    const std::shared_ptr<LatencyLog> latency_;
    GstRTSPMediaFactory* factory_;
    gulong configureHandler_ = 0;

    // Guards cache_, clients_, droppedFrames_ and the state of every client's
    // feed.
    mutable ite::Mutex mutex_;
    GopCache cache_ GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<ClientFeed>> clients_ GUARDED_BY(mutex_);
    uint64_t droppedFrames_ GUARDED_BY(mutex_) = 0;
};

} // namespace qvhost
