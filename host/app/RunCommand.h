#pragma once
// qvhost run: the main job. Loads the plug-in, polls for cameras every
// second, keeps every camera record in the state file, streams and records
// both encoders of every camera, shows the status and ends with a summary.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/app/ServerList.h"
#include "host/base/AuthFile.h"
#include "host/base/FolderLock.h"
#include "host/record/RecordSettings.h"
#include "host/session/CameraChangeLocks.h"

namespace CLI {
class App;
} // namespace CLI

namespace qvcip {
class CameraDiscoveryManager;
struct CameraInfo;
} // namespace qvcip

namespace qvhost {

class ClipKeeper;
class ClipRoutes;
class ConsoleServer;
class EpisodeCounts;
class FrameLogSink;
class FrameSink;
class HealthRoutes;
class LinkMonitor;
class LiveAudience;
class LiveGateway;
class LiveRoutes;
class RecordingIndex;
class LoginThrottle;
class MetricsRoutes;
class EventHook;
class OnvifGateway;
class PluginLibrary;
class ReadDelaySink;
class RecordingRoutes;
class Retention;
class RtspAudience;
class RtspGateway;
class RunSummary;
class ServiceNotifier;
class SegmentHistory;
class SessionList;
class SettingsKeeper;
class StateStore;
class StatusView;

class RunCommand {
public:
    struct Options {
        std::string plugin;
        int seconds = 0; // 0: until Ctrl-C or SIGTERM
        std::string outDir;
        std::string stateFile; // empty: <outDir>/cameras.json
        // The gateway: RTSP and the web console on these ports (0: off), on
        // this address, guarded by the credentials of authFile when given.
        int rtspPort = 0;
        int httpPort = 0;
        // The cameras as network cameras (device and media services, and
        // WS-Discovery) on this port (0: off); needs rtspPort.
        int onvifPort = 0;
        // A token sent again within its creation window passes (clients
        // that send one nonce with every request of a session).
        bool onvifAcceptRepeatedTokens = false;
        std::string listen; // empty: ListenAddress::kDefault
        std::string authFile;
        // Names the console answers for besides its address and loopback's
        // (with authFile only).
        std::vector<std::string> allowHosts;
        // Both or neither: the console over HTTPS, the streams over RTSPS.
        std::string tlsCertificate;
        std::string tlsKey;
        // Live viewers of the console per stream at most.
        int maxViewers = 16;
        // Each encoder's frame log to OUT/<camera id>-<encoder>.frames.
        bool frameLog = false;
        // A pause after each frame, in milliseconds: a host slower than the
        // stream.
        int readDelayMs = 0;
        // "mp4", "h264" or "off"; the segment length; retention of the
        // output folder's segments (none when unset).
        std::string record = "mp4";
        int segmentSeconds = 300;
        std::optional<double> keepHours;
        std::optional<double> keepGib;
        // A camera without a frame for this many seconds is offline.
        double offlineAfter = 10;
        // Free space kept on the output folder's file system, whatever fills
        // it: GiB, and percent of its size.
        std::optional<double> keepFreeGib;
        std::optional<double> keepFreePercent;
        // Clips around events: seconds before and after each (none while
        // both are 0), kept this many days (unset: kept).
        int clipBefore = 0;
        int clipAfter = 0;
        std::optional<double> keepClipsDays;
        // The mode of the recordings and every other file of the output
        // folder, whatever the umask.
        mode_t fileMode = 0640;
        // The site's program for each event's begin and end (empty: none),
        // its arguments as given, and the time each run may take.
        std::string onEvent;
        std::vector<std::string> onEventArgs;
        double onEventTimeout = 10;
        // The link health: when an episode begins (see LinkThresholds; the
        // offline time is offlineAfter), and the bound of the events file in
        // KiB.
        double signalLostSeconds = 3;
        int weakStrength = 80;
        int weakQuality = 60;
        double weakSeconds = 10;
        int lossyDrops = 10;
        double settleSeconds = 10;
        int eventsKib = 1024;
        // Where each option read from a configuration file was set,
        // "FILE:LINE", by long name (for the lines that refuse it).
        std::map<std::string, std::string> places;
    };

    // The run subcommand of app, its options read into options: the one
    // declaration the command line and the configuration file both read.
    static CLI::App* declare(CLI::App& app, Options& options);

    explicit RunCommand(Options options);
    ~RunCommand();
    // The exit code (ExitCode.h).
    int run();

private:
    using SteadyClock = std::chrono::steady_clock;

    // The options checked, the folders held, the state read, the
    // credentials loaded, the recordings tidied; an exit code on failure.
    int prepare();
    int prepareGateway();
    // The servers made and started in order; an exit code on failure.
    int startServers();
    void makeConsole();
    // The link records made and read back; an exit code.
    int prepareHealth();
    // The plug-in loaded and the frames' sinks gathered; an exit code.
    int openLibrary();
    // One pass of the poll loop: the listed cameras stored, the missing
    // asked for, every session kept bound, the servers and the view fed.
    void poll();
    // One event's begin or end (a JSON object with "kind", "phase",
    // "camera", ...), to everything that reports events: the site's command.
    // On the main thread, from the library's opening to stop().
    void reportEvent(const nlohmann::json& event);
    // Asks for missing cameras until the next poll or the deadline.
    void waitForNextPoll(SteadyClock::time_point until);
    void askFor(const qvcip::CameraInfo& record);
    void askForMissing();
    // The servers stopped, then the sessions; what they did.
    RunSummary stop();
    // The summary's snapshots made, printed and written; the exit code.
    int summarize(RunSummary& summary);

    Options options_;
    std::optional<AuthFile::Credentials> credentials_;
    SteadyClock::time_point start_;
    std::optional<FolderLock> outLock_;
    std::optional<FolderLock> stateLock_;
    std::unique_ptr<StateStore> state_;
    std::unique_ptr<Retention> retention_;
    std::unique_ptr<SegmentHistory> history_;
    // Clips around events (null without --clip-before/--clip-after): a frame
    // sink; request() takes the link events' episodes and the triggers.
    std::unique_ptr<ClipKeeper> clips_;
    std::unique_ptr<ClipRoutes> clipRoutes_;
    RecordSettings recording_;
    SteadyClock::time_point nextRetention_;
    // Failed logins through every door count together.
    std::shared_ptr<LoginThrottle> logins_;
    // The recordings by time, for the RTSP replays and the ONVIF searches.
    std::unique_ptr<RecordingIndex> replayIndex_;
    std::unique_ptr<RtspGateway> rtsp_;
    std::unique_ptr<RtspAudience> rtspAudience_;
    // The routes outlive the console's server, which serves them.
    std::unique_ptr<LiveGateway> live_;
    std::unique_ptr<LiveAudience> liveAudience_;
    std::unique_ptr<LiveRoutes> liveRoutes_;
    // Link episodes begun per camera and kind, for /metrics.
    std::unique_ptr<EpisodeCounts> episodes_;
    std::unique_ptr<MetricsRoutes> metrics_;
    std::unique_ptr<RecordingRoutes> recordingRoutes_;
    // Every camera's link record; its routes in the console.
    std::unique_ptr<LinkMonitor> health_;
    std::unique_ptr<HealthRoutes> healthRoutes_;
    std::string healthError_; // the last one shown
    std::unique_ptr<ConsoleServer> console_;
    std::unique_ptr<OnvifGateway> onvif_;
    ServerList servers_;
    std::unique_ptr<PluginLibrary> library_;
    qvcip::CameraDiscoveryManager* discovery_ = nullptr;
    std::unique_ptr<ServiceNotifier> service_;
    // The site's command; events reach it through post().
    std::unique_ptr<EventHook> hook_;
    // Every delivered frame also goes to these (the gateway's servers, the
    // web console, the frame log, a slow host's pause).
    std::vector<FrameSink*> sinks_;
    std::unique_ptr<FrameLogSink> frameLog_;
    std::unique_ptr<ReadDelaySink> readDelay_;
    std::unique_ptr<SessionList> sessions_;
    // Gives a transmitter that comes back the settings it is to keep.
    std::unique_ptr<SettingsKeeper> keeper_;
    std::unique_ptr<StatusView> view_;
    std::unique_ptr<qvcip::CameraInfo[]> listed_;
};

} // namespace qvhost
