#pragma once
// The replays of the recordings at rtsp://ADDRESS:PORT/replay/<camera>/<encoder>:
// a media of its own per session, fed from the encoder's segments
// (ReplayFeed), started where the PLAY's Range says (clock= times or npt=
// from the recording's start; without one, the recording's start or where
// a PAUSE left it). With "Rate-Control: no" the client paces the stream;
// otherwise it goes at the recorded rate. A Scale other than 1 (reverse
// play among them) is not supported. Every recorded encoder is mounted at
// start, and one that appears later with its live stream.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gst/rtsp-server/rtsp-server.h>

#include "platform/Mutex.h"

namespace qvhost {

class RecordingIndex;

class ReplayMounts {
public:
    static constexpr const char* kRequirement = "onvif-replay";

    ReplayMounts(RecordingIndex& index, bool authenticated);
    ~ReplayMounts();
    ReplayMounts(const ReplayMounts&) = delete;
    ReplayMounts& operator=(const ReplayMounts&) = delete;

    // "/replay/<camera folder>/<encoder>".
    static std::string pathOf(const std::string& camera, int encoder);

    // Mounts every encoder the index has recordings of.
    void mountRecorded(GstRTSPMountPoints* points);
    // Mounts one (the camera's folder name), once.
    void mount(GstRTSPMountPoints* points, const std::string& camera, int encoder);

    // The client's signals, for every connection.
    static gchar* onCheckRequirements(GstRTSPClient* client, GstRTSPContext* context, gchar** required, gpointer self);
    static GstRTSPStatusCode onPrePlay(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    // The answer to a PLAY of a replay is about to be sent: it says the
    // range played and whether the client paces.
    static void answeringPlay(GstRTSPSessionMedia* media, GstRTSPMessage* answer);

private:
    struct Source {
        ReplayMounts* mounts;
        std::string camera;
        int encoder;
    };
    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer source);
    void configure(GstRTSPMedia* media, const Source& source);
    GstRTSPStatusCode prePlay(GstRTSPContext* context);

    RecordingIndex& index_;
    const bool authenticated_;
    // Guards mounted_ and sources_; taken after the gateway's mountsMutex_.
    ite::Mutex mutex_;
    std::set<std::pair<std::string, int>> mounted_ GUARDED_BY(mutex_);
    std::vector<std::unique_ptr<Source>> sources_ GUARDED_BY(mutex_);
};

} // namespace qvhost
