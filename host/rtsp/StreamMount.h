#pragma once
// One RTSP stream (a camera's encoder) at its path: a shared media whose one
// payloader packetises each frame once for every client, the current group
// of pictures (as frames and as the packets they became), and the sessions
// that play it. Frames come in on the encoder's thread; the server's
// threads tell of sessions, the pipeline's of packets.
//
// The stream is fed only while a session plays it: the first player is
// given the cached frames through the payloader, a player that joins later
// the cached packets on its own connection, and then the live packets that
// every client shares. A client is its place in that stream and the
// server's bounded queue on its connection; it has no pipeline or thread of
// its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gst/rtsp-server/rtsp-server.h>

#include "host/rtsp/ClientFeed.h"
#include "host/rtsp/LatencyLog.h"
#include "host/rtsp/RtpGroupCache.h"
#include "host/stream/GopCache.h"
#include "host/stream/SharedFrame.h"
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

    // Keeps the frame for new clients and gives it to the payloader while a
    // session plays. Never waits for a client.
    void frame(const SharedFrame& frame);

    // Whether media is this stream's (for the server's signals).
    bool serves(const GstRTSPMedia* media) const;
    // The answer to a session's PLAY is about to be sent: a session that
    // joins a playing stream over TCP is told where its replay starts.
    void answeringPlay(GstRTSPSession* session, GstRTSPSessionMedia* media, GstRTSPMessage* answer);
    // The session plays (its transport is active).
    void playing(GstRTSPSession* session, GstRTSPSessionMedia* media);
    // The session paused, or ended.
    void paused(GstRTSPSessionMedia* media);
    void ended(const GstRTSPSession* session);

    // Sessions that play the stream (from the answer to their PLAY).
    std::size_t clientCount() const;
    // Frames not given to the payloader for being behind, since the start
    // (counted only while a session plays).
    uint64_t droppedFrames() const;

private:
    struct Link;
    struct Player {
        const GstRTSPSession* session;
        const GstRTSPSessionMedia* media;
        bool started; // its transport is active and fed
    };
    struct Join {
        const GstRTSPSessionMedia* media;
        GstBufferList* packets; // owned
        uint16_t last;
    };

    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self);
    static void onNeedData(GstAppSrc* source, guint length, gpointer link);
    static void onPrepared(GstRTSPMedia* media, gpointer link);
    static void onUnprepared(GstRTSPMedia* media, gpointer link);
    static GstPadProbeReturn onPayloaded(GstPad* pad, GstPadProbeInfo* info, gpointer link);
    static void releaseLink(gpointer link);

    void configure(GstRTSPMedia* media);
    void prime(const GstRTSPMedia* media);
    void prepared(const GstRTSPMedia* media);
    // Starts a feed with the cached frames.
    bool startFeed() REQUIRES(mutex_);
    // Gives the feed the cached frames it has not had (those that came while
    // nobody played).
    bool catchUp() REQUIRES(mutex_);
    bool push(const SharedFrame& frame) REQUIRES(mutex_);
    void notePushed() REQUIRES(mutex_);
    void unprepared(const GstRTSPMedia* media);
    void payloaded(GstPadProbeInfo* info);
    // Caches a packet; a frame's last one tells the latency log.
    void keep(GstBuffer* packet) REQUIRES(packetsMutex_);
    // Stops feeding when no session plays any more.
    void dropPlayer(const GstRTSPSessionMedia* media) REQUIRES(mutex_);
    void clearMedia() REQUIRES(mutex_);
    Player* findPlayer(const GstRTSPSessionMedia* media) REQUIRES(mutex_);
    bool anyStarted() const REQUIRES(mutex_);
    static void dropJoin(std::vector<Join>& joins, const GstRTSPSessionMedia* media);

    const std::string path_;
    const std::shared_ptr<LatencyLog> latency_;
    GstRTSPMediaFactory* factory_;
    gulong configureHandler_ = 0;

    // Guards what is below; taken before packetsMutex_.
    mutable ite::Mutex mutex_;
    GopCache cache_ GUARDED_BY(mutex_);
    const GstRTSPMedia* media_ GUARDED_BY(mutex_) = nullptr; // the shared media, while prepared
    GstAppSrc* source_ GUARDED_BY(mutex_) = nullptr; // its appsrc (a reference)
    std::shared_ptr<ClientFeed> feed_ GUARDED_BY(mutex_); // while a session plays, or the media prepares
    // The media is being prepared: the payloader needs a frame to describe
    // the stream, whether or not a session plays.
    bool priming_ GUARDED_BY(mutex_) = false;
    bool prepared_ GUARDED_BY(mutex_) = false;
    // How far the feed got in the cached group: its first frame, and how
    // many of its frames it had.
    const void* pushedGroup_ GUARDED_BY(mutex_) = nullptr;
    std::size_t pushedCount_ GUARDED_BY(mutex_) = 0;
    std::vector<Player> players_ GUARDED_BY(mutex_);
    std::vector<Join> joins_ GUARDED_BY(mutex_);
    uint64_t droppedFrames_ GUARDED_BY(mutex_) = 0;

    // Guards packets_ and the feed's latency notes from the payloader.
    mutable ite::Mutex packetsMutex_ ACQUIRED_AFTER(mutex_);
    RtpGroupCache packets_ GUARDED_BY(packetsMutex_);
    std::shared_ptr<ClientFeed> sentFeed_ GUARDED_BY(packetsMutex_);
};

} // namespace qvhost
