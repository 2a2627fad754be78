#pragma once
// Serves every encoder of every camera over RTSP at
// rtsp://ADDRESS:PORT/<camera id>/<encoder>, fed by the frames the host
// delivers. A stream appears with its first frame and stays for the
// gateway's life, so a camera whose receiver is reloaded resumes on the same
// URL. The server's main loop runs on a thread of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gst/rtsp-server/rtsp-server.h>

#include "host/base/AuthFile.h"
#include "host/rtsp/LatencyLog.h"
#include "host/rtsp/RtspConnectionGuard.h"
#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class LoginThrottle;
class RecordingIndex;
class ReplayMounts;
class StreamMount;

class RtspGateway : public FrameSink {
public:
    struct Options {
        std::string address; // as given on the command line
        int port = 0; // 0: any free port
        std::optional<AuthFile::Credentials> credentials; // when set, every stream asks for them
        bool printUrls = true; // one line per stream as it appears
        // A session whose client sends nothing for this long ends, with its
        // pipeline (a player that vanished without a TEARDOWN).
        unsigned sessionTimeoutSeconds = 60;
        // Both set: RTSPS with this certificate chain and key (PEM files).
        std::string tlsCertificate {};
        std::string tlsKey {};
        // Failed logins, counted with the other doors' (null: its own).
        std::shared_ptr<LoginThrottle> logins {};
        // Connections per client address and in all (the latter at most a
        // quarter of the process's descriptor limit), and how long a
        // connection without a session may take to send a whole request.
        RtspConnectionGuard::Limits connections {};
        // When set, the recordings of this index are replayed at
        // /replay/<camera>/<encoder> (ReplayMounts).
        RecordingIndex* recordings = nullptr;
    };

    explicit RtspGateway(Options options);
    ~RtspGateway() override;
    RtspGateway(const RtspGateway&) = delete;
    RtspGateway& operator=(const RtspGateway&) = delete;

    // Listens and runs the main loop; false with error set when the address
    // cannot be bound.
    bool start(std::string& error);
    // Closes every client and ends the main loop. Frames after it are dropped.
    void stop();

    // The bound port, once started.
    int port() const { return port_; }
    std::string url(const std::string& camera, int encoder) const;
    // Where the encoder's recording is replayed (with recordings set).
    std::string replayUrl(const std::string& camera, int encoder) const;
    LatencyLog& latency() { return *latency_; }
    // Sessions that play the stream (0 for a stream not yet there).
    std::size_t clientCount(const std::string& camera, int encoder) const;
    // Frames not sent for being behind while the stream played (0 for a
    // stream not yet there).
    uint64_t droppedFrames(const std::string& camera, int encoder) const;

    void frame(const DeliveredFrame& frame) override;

private:
    static void onClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    static void onSendMessage(GstRTSPClient* client, GstRTSPSession* session, GstRTSPMessage* message, gpointer self);
    static void onPlayRequest(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onPauseRequest(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onTeardownRequest(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onSessionRemoved(GstRTSPSessionPool* pool, GstRTSPSession* session, gpointer self);
    static void onClientClosed(GstRTSPClient* client, gpointer self);
    static gboolean closeLateConnections(gpointer self);
    // Ends the client's connection.
    static void hangUp(GstRTSPClient* client);
    static GstRTSPFilterResult closeClient(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    void releaseConnections();

    // The stream whose shared media the session plays.
    std::shared_ptr<StreamMount> mountServing(GstRTSPSessionMedia* media) const;
    void sessionEnded(const GstRTSPSession* session) const;
    std::shared_ptr<StreamMount> findMount(const std::string& camera, int encoder) const;
    std::shared_ptr<StreamMount> mountFor(const std::string& camera, int encoder);
    std::string pathOf(const std::string& camera, int encoder) const;

    const Options options_;
    const std::shared_ptr<LatencyLog> latency_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr; // set by start(); cleared by stop() under mountsMutex_
    std::thread loopThread_;
    int port_ = 0;
    std::atomic<bool> running_ { false };

    // Guards guard_ and the references held on the connections it tracks.
    ite::Mutex connectionsMutex_;
    std::unique_ptr<RtspConnectionGuard> guard_ GUARDED_BY(connectionsMutex_);

    std::unique_ptr<ReplayMounts> replays_; // set by start() with recordings, before clients come
    mutable ite::Mutex mountsMutex_; // guards mounts_ and, once started, server_
    std::map<std::pair<std::string, int>, std::shared_ptr<StreamMount>> mounts_ GUARDED_BY(mountsMutex_);
};

} // namespace qvhost
