#include "host/app/RunCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "host/app/LiveAudience.h"
#include "host/app/RtspAudience.h"
#include "host/app/RunCheck.h"
#include "host/app/RunSummary.h"
#include "host/app/ServiceNotifier.h"
#include "host/app/Snapshot.h"
#include "host/app/StatusView.h"
#include "host/base/DescriptorBudget.h"
#include "host/base/ExitCode.h"
#include "host/base/FileMode.h"
#include "host/base/FileNames.h"
#include "host/base/HeapTrim.h"
#include "host/base/ListenAddress.h"
#include "host/base/RecordText.h"
#include "host/base/StopSignal.h"
#include "host/console/ClipRoutes.h"
#include "host/console/ConsoleServer.h"
#include "host/console/HealthRoutes.h"
#include "host/console/RecordingRoutes.h"
#include "host/health/LinkMonitor.h"
#include "host/hook/EventHook.h"
#include "host/http/LoginThrottle.h"
#include "host/live/LiveGateway.h"
#include "host/live/LiveRoutes.h"
#include "host/metrics/EpisodeCounts.h"
#include "host/metrics/MetricsRoutes.h"
#include "host/onvif/OnvifGateway.h"
#include "host/record/ClipKeeper.h"
#include "host/record/RecordSettings.h"
#include "host/record/RecordingIndex.h"
#include "host/record/Retention.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentHistory.h"
#include "host/rtsp/RtspGateway.h"
#include "host/session/CameraSession.h"
#include "host/session/PluginLibrary.h"
#include "host/session/ReceiverNodes.h"
#include "host/session/SessionList.h"
#include "host/session/SettingsKeeper.h"
#include "host/session/StartChecks.h"
#include "host/session/StateStore.h"
#include "host/stream/FrameLogSink.h"
#include "host/stream/FrameSink.h"
#include "host/stream/ReadDelaySink.h"

namespace qvhost {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::seconds(1);
// Between two polls, how often a stored camera not got yet is asked for: the
// receiver serves it as soon as it has locked, and a restart then shows
// video without waiting for the next poll.
constexpr auto kAskPeriod = std::chrono::milliseconds(100);
// Besides each segment's end.
constexpr auto kRetentionPeriod = std::chrono::minutes(1);

double seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A camera streams while one of its encoders delivered within this time.
constexpr auto kStreamingWithin = std::chrono::seconds(5);

std::string streamingStatus(const SessionList& sessions, SteadyClock::duration elapsed)
{
    int streaming = 0;
    for (const auto& session : sessions.all()) {
        for (int encoder = 0; encoder < 2; ++encoder) {
            const EncoderStream* stream = session->stream(encoder);
            const auto last = stream ? stream->figures().snapshot().lastFrameAfter : std::nullopt;
            if (last && elapsed - *last < kStreamingWithin) {
                ++streaming;
                break;
            }
        }
    }
    return std::to_string(streaming) + " of " + std::to_string(sessions.all().size()) + " camera(s) streaming";
}

} // namespace

CLI::App* RunCommand::declare(CLI::App& app, Options& run)
{
    CLI::App* command = app.add_subcommand("run", "discover, stream, record and show every camera");
    command->add_option("--plugin", run.plugin, "plug-in library (default: the sim library beside qvhost)");
    command->add_option("--seconds", run.seconds, "stop after N seconds (0: at Ctrl-C or SIGTERM)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--out", run.outDir, "folder of the recordings, snapshots and summary")->capture_default_str();
    command->add_option("--state", run.stateFile, "the host's stored camera records (default: OUT/cameras.json)");
    command->add_flag("--frame-log", run.frameLog,
        "write OUT/<camera>-<encoder>.frames: per frame its time, size, FNV-1a hash and drop mark");
    command->add_option("--read-delay", run.readDelayMs, "pause MS after each frame (a host slower than the stream)")
        ->check(CLI::NonNegativeNumber);
    command
        ->add_option("--record", run.record,
            "mp4: timed MP4 segments in OUT/<camera>/<encoder>/; h264: one raw file per encoder; off: none")
        ->capture_default_str()
        ->check(CLI::IsMember({ "mp4", "h264", "off" }));
    command->add_option("--segment", run.segmentSeconds, "length of an MP4 segment in seconds (cut at a keyframe)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--keep-hours", run.keepHours, "remove segments that ended more than H hours ago")
        ->check(CLI::PositiveNumber);
    command->add_option("--keep-gib", run.keepGib, "remove the oldest segments while OUT's segments take more GiB")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--keep-free-gib", run.keepFreeGib,
            "remove the oldest segments while OUT's file system has less than G GiB free, whatever fills it")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--keep-free-percent", run.keepFreePercent,
            "remove the oldest segments while OUT's file system has less than P percent of its size free")
        ->check(CLI::Range(0.0, 100.0));
    command
        ->add_option("--clip-before", run.clipBefore,
            "for each event, keep a clip from S seconds before it (in OUT/clips/<camera>/<encoder>/)")
        ->check(CLI::Range(0, 3600));
    command->add_option("--clip-after", run.clipAfter, "for each event, a clip until S seconds after it")
        ->check(CLI::Range(0, 3600));
    command->add_option("--keep-clips-days", run.keepClipsDays, "remove clips older than D days (default: kept)")
        ->check(CLI::PositiveNumber);
    command
        ->add_option_function<std::string>(
            "--file-mode", [&run](const std::string& text) { run.fileMode = *FileMode::parse(text); },
            "octal mode of the recordings, snapshots and summary, whatever the umask (default: 0640)")
        ->check(CLI::Validator(
            [](std::string& text) {
                return FileMode::parse(text) ? std::string()
                                             : "an octal mode up to 0777 that lets the owner read and write";
            },
            "MODE"));
    command
        ->add_option(
            "--offline-after", run.offlineAfter, "a camera without a frame for this many seconds counts as offline")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--rtsp", run.rtspPort, "serve every encoder over RTSP on this port")
        ->check(CLI::Range(1, 65535));
    command->add_option("--http", run.httpPort, "serve the web console on this port")->check(CLI::Range(1, 65535));
    command
        ->add_option("--onvif", run.onvifPort,
            "offer every camera as an ONVIF device on this port, with WS-Discovery (needs --rtsp); 0: off")
        ->check(CLI::Range(0, 65535));
    command->add_flag("--onvif-accept-repeated-tokens", run.onvifAcceptRepeatedTokens,
        "accept an ONVIF token sent again within its 5 minutes, for clients that send one nonce with every request "
        "(a copied token then works for that long too)");
    command->add_option("--max-viewers", run.maxViewers, "live viewers of the web console per stream at most")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--listen", run.listen, "address of the RTSP, web and ONVIF servers (default: 127.0.0.1)");
    command->add_option("--auth", run.authFile,
        "file with one line user:password (not readable by every user) that the RTSP, web and ONVIF servers ask for");
    command->add_option("--allow-host", run.allowHosts,
        "a further name the web console answers for, as in http://NAME:PORT/ (repeatable; needs --auth)");
    command->add_option(
        "--tls-cert", run.tlsCertificate, "PEM certificate (chain) for HTTPS and RTSPS; with --tls-key");
    command->add_option("--tls-key", run.tlsKey, "PEM private key of --tls-cert (not readable by other users)");
    command->add_option("--on-event", run.onEvent,
        "run this program (a path, or a name in PATH; never through a shell) for each event's begin and end, with "
        "the event in QVHOST_EVENT_* variables and as a JSON line on its standard input");
    command->add_option("--on-event-arg", run.onEventArgs,
        "an argument for the --on-event program, as given (repeatable, in order; --on-event-arg=-x for one that "
        "begins with a dash)");
    command
        ->add_option("--on-event-timeout", run.onEventTimeout,
            "seconds an --on-event run may take before it is killed with its process group")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--signal-lost-seconds", run.signalLostSeconds,
            "a camera whose signal reads absent this long has lost its signal")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    command->add_option("--weak-strength", run.weakStrength, "a signal strength below this is weak")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    command->add_option("--weak-quality", run.weakQuality, "a signal quality below this is weak")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    command->add_option("--weak-seconds", run.weakSeconds, "a signal weak this long begins a signal_weak episode")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    command->add_option("--lossy-drops", run.lossyDrops, "drop marks within a minute that make a link lossy")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--settle-seconds", run.settleSeconds,
            "an episode ends once its condition has been clear this long (offline: at the first frame)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    command
        ->add_option(
            "--events-kib", run.eventsKib, "bound of the link events file in the state folder, kept once more as .1")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    return command;
}

RunCommand::RunCommand(Options options)
    : options_(std::move(options))
{
    if (options_.stateFile.empty())
        options_.stateFile = options_.outDir + "/cameras.json";
    if (options_.listen.empty())
        options_.listen = ListenAddress::kDefault;
    // A configuration file's allow-host = "" names none.
    std::erase(options_.allowHosts, std::string());
}

RunCommand::~RunCommand() = default;

int RunCommand::prepareGateway()
{
    if (!options_.rtspPort && !options_.httpPort)
        return kExitOk;
    std::string error;
    if (!options_.authFile.empty()) {
        credentials_ = AuthFile::load(options_.authFile, error);
        if (!credentials_) {
            std::fprintf(stderr, "qvhost: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    if (const std::string warning
        = ListenAddress::warning(options_.listen, credentials_.has_value(), !options_.tlsCertificate.empty());
        !warning.empty())
        std::printf("qvhost: warning: %s\n", warning.c_str());
    return kExitOk;
}

int RunCommand::run()
{
    start_ = SteadyClock::now();
    StopSignal::install();
    // As many descriptors as the system lets us have; the servers leave a
    // reserve of them for the recordings.
    DescriptorBudget::raiseLimit();
    if (const int code = prepare())
        return code;
    if (const int code = startServers())
        return code;
    // Older state files keep no endpoint references: they get theirs now.
    if (state_->assignEndpoints() && !state_->save())
        std::fprintf(stderr, "qvhost: %s\n", state_->error().c_str());
    if (const int code = openLibrary())
        return code;

    sessions_ = std::make_unique<SessionList>();
    keeper_ = std::make_unique<SettingsKeeper>(state_->desired(), [this](const nlohmann::json& event) {
        // Told once, at its begin: the link events make their own end.
        if (event.value("phase", std::string()) == "begin")
            health_->settingsChanged(event.value("camera", std::string()), "desired settings",
                event.value("cause", std::string()), { { "settings", event.value("settings", std::string()) } });
    });
    // As after a restart: the stored records first, so that their hints are
    // in place before the first scan starts the receivers' searches.
    askForMissing();

    view_ = std::make_unique<StatusView>(stdout, ::isatty(STDOUT_FILENO) == 1);
    listed_ = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
    const auto deadline = start_ + std::chrono::seconds(options_.seconds);
    auto nextPoll = SteadyClock::now();
    while (!StopSignal::requested()) {
        poll();
        if (options_.seconds > 0 && SteadyClock::now() >= deadline)
            break;
        nextPoll += kPollPeriod;
        waitForNextPoll(options_.seconds > 0 ? std::min(nextPoll, deadline) : nextPoll);
    }
    RunSummary summary = stop();
    return summarize(summary);
}

int RunCommand::prepare()
{
    // Every refusal at once, as check-config shows them.
    if (const std::vector<RunCheck::Problem> problems = RunCheck::check(options_); !problems.empty()) {
        for (const RunCheck::Problem& problem : problems)
            std::fprintf(stderr, "qvhost: %s\n", problem.text.c_str());
        return problems.front().exitCode;
    }

    FileMode::set(options_.fileMode);
    // The folder first: a state file inside an unusable folder is the
    // folder's fault. Both are held for this process before anything in them
    // is read or changed.
    if (const int code = prepareOutputFolder(options_.outDir, outLock_))
        return code;
    if (const int code = prepareStateFolder(options_.stateFile, options_.outDir, stateLock_))
        return code;
    state_ = std::make_unique<StateStore>(options_.stateFile);
    if (const int code = loadState(*state_))
        return code;
    if (const int code = prepareHealth())
        return code;
    if (const int code = prepareGateway())
        return code;
    // What an earlier run left unfinished plays up to its last fragment.
    SegmentFiles::tidyAll(options_.outDir);
    retention_ = std::make_unique<Retention>(options_.outDir,
        Retention::Limits { options_.keepHours, options_.keepGib, options_.keepFreeGib, options_.keepFreePercent });
    recording_.mode = options_.record == "h264" ? RecordSettings::Mode::H264
        : options_.record == "off"              ? RecordSettings::Mode::Off
                                                : RecordSettings::Mode::Mp4;
    recording_.segment = std::chrono::seconds(options_.segmentSeconds);
    recording_.retention = retention_->active() ? retention_.get() : nullptr;
    if (options_.clipBefore > 0 || options_.clipAfter > 0) {
        SegmentFiles::tidyAll(ClipKeeper::folder(options_.outDir));
        history_ = std::make_unique<SegmentHistory>();
        ClipKeeper::Options clips { options_.outDir, std::chrono::seconds(options_.clipBefore),
            std::chrono::seconds(options_.clipAfter), options_.keepClipsDays };
        // With recording off the pre-roll is held in memory.
        if (recording_.mode == RecordSettings::Mode::Mp4) {
            recording_.history = history_.get();
            clips.history = history_.get();
        }
        clips.encoders = CameraSession::kEncoders;
        clips_ = std::make_unique<ClipKeeper>(clips);
        clips_->expire();
    }
    retention_->apply();
    nextRetention_ = SteadyClock::now() + kRetentionPeriod;
    return kExitOk;
}

int RunCommand::prepareHealth()
{
    const auto ms = [](double seconds) { return static_cast<int64_t>(seconds * 1000.0); };
    LinkMonitor::Options health;
    const std::filesystem::path folder = std::filesystem::path(options_.stateFile).parent_path();
    health.folder = folder.empty() ? std::string(".") : folder.string();
    health.thresholds.offlineMs = ms(options_.offlineAfter);
    health.thresholds.signalLostMs = ms(options_.signalLostSeconds);
    health.thresholds.weakStrength = options_.weakStrength;
    health.thresholds.weakQuality = options_.weakQuality;
    health.thresholds.weakMs = ms(options_.weakSeconds);
    health.thresholds.lossyDropsPerMinute = options_.lossyDrops;
    health.thresholds.settleMs = ms(options_.settleSeconds);
    health.eventsBytes = static_cast<uint64_t>(options_.eventsKib) * 1024;
    // The machine's receiver nodes tell a receiver gone; the emulator's are
    // not the machine's.
    health.receiverPlugged = [this](int receiver) -> std::optional<bool> {
        if (!library_ || library_->emulated())
            return std::nullopt;
        const std::string node = std::string(kDeviceFolder) + "/" + kReceiverNodePrefix + std::to_string(receiver);
        return std::filesystem::exists(node);
    };
    health_ = std::make_unique<LinkMonitor>(std::move(health));
    if (const std::string line = health_->load(); !line.empty())
        std::printf("qvhost: %s\n", line.c_str());
    health_->subscribe([this](const nlohmann::json& event) { reportEvent(event); });
    return kExitOk;
}

int RunCommand::startServers()
{
    logins_ = std::make_shared<LoginThrottle>();
    if (options_.rtspPort) {
        RtspGateway::Options gateway { options_.listen, options_.rtspPort, credentials_ };
        gateway.logins = logins_;
        gateway.tlsCertificate = options_.tlsCertificate;
        gateway.tlsKey = options_.tlsKey;
        replayIndex_ = std::make_unique<RecordingIndex>(options_.outDir);
        gateway.recordings = replayIndex_.get();
        rtsp_ = std::make_unique<RtspGateway>(gateway);
        rtspAudience_ = std::make_unique<RtspAudience>(*rtsp_);
    }
    if (options_.httpPort)
        makeConsole();
    if (rtsp_)
        servers_.add({ [this](std::string& error) { return rtsp_->start(error); }, [this] { rtsp_->stop(); } });
    if (options_.onvifPort) {
        OnvifGateway::Options onvif { options_.listen, options_.onvifPort, credentials_, logins_,
            options_.onvifAcceptRepeatedTokens ? UsernameTokenCheck::Replays::acceptedWithinWindow
                                               : UsernameTokenCheck::Replays::refused };
        // One change at a time per transmitter, whichever door it comes
        // through; what ONVIF changed is kept as the console's changes are.
        onvif.media.locks = std::make_shared<CameraChangeLocks>(state_->desired().changing());
        onvif.media.onChange = [this, &desired = state_->desired()](const MediaControl::Change& change) {
            if (!change.params.empty())
                desired.recordParams(change.camera, change.params);
            health_->settingsChanged(change.camera, "onvif", change.kind + " " + change.token);
        };
        if (rtsp_) {
            onvif.recordings = replayIndex_.get();
            onvif.replayUrl
                = [this](const std::string& camera, int encoder) { return rtsp_->replayUrl(camera, encoder); };
        }
        onvif_ = std::make_unique<OnvifGateway>(std::move(onvif));
        servers_.add({ [this](std::string& error) { return onvif_->start(error); }, [this] { onvif_->stop(); } });
    }
    std::string error;
    if (!servers_.start(error)) {
        std::fprintf(stderr, "qvhost: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

void RunCommand::makeConsole()
{
    ConsoleServer::Security security;
    security.allowHosts = options_.allowHosts;
    security.tlsCertificate = options_.tlsCertificate;
    security.tlsKey = options_.tlsKey;
    security.logins = logins_;
    console_ = std::make_unique<ConsoleServer>(options_.listen, options_.httpPort, credentials_, security);
    console_->keepDesired(state_->desired());
    live_ = std::make_unique<LiveGateway>(static_cast<std::size_t>(options_.maxViewers));
    liveAudience_ = std::make_unique<LiveAudience>(*live_);
    liveRoutes_ = std::make_unique<LiveRoutes>(*live_);
    episodes_ = std::make_unique<EpisodeCounts>();
    MetricsRoutes::Extras extras;
    extras.offlineAfter = std::chrono::duration<double>(options_.offlineAfter);
    extras.episodes = episodes_.get();
    extras.retention = retention_.get();
    extras.outDir = options_.outDir;
    metrics_ = std::make_unique<MetricsRoutes>(console_->model(), rtspAudience_.get(), liveAudience_.get(),
        credentials_ ? logins_.get() : nullptr, std::move(extras));
    console_->add(*liveRoutes_);
    console_->add(*metrics_);
    recordingRoutes_ = std::make_unique<RecordingRoutes>(options_.outDir);
    console_->add(*recordingRoutes_);
    if (clips_) {
        clipRoutes_ = std::make_unique<ClipRoutes>(*clips_, console_->model(), CameraSession::kEncoders);
        console_->add(*clipRoutes_);
    }
    healthRoutes_ = std::make_unique<HealthRoutes>(*health_);
    console_->add(*healthRoutes_);
    console_->onSettingsCommitted([this](const std::string& camera, const std::string& fields) {
        health_->settingsChanged(camera, "console", fields);
    });
    servers_.add({ [this](std::string& error) {
                      if (!console_->start(&error)) {
                          error = "console: " + error;
                          return false;
                      }
                      std::printf("qvhost: console at %s\n", console_->url().c_str());
                      return true;
                  },
        [this] {
            // Ends the live viewers' responses first: the server's stop
            // waits for them.
            live_->stop();
            console_->stop();
        } });
}

int RunCommand::openLibrary()
{
    if (const int code = openPlugin(options_.plugin, library_))
        return code;
    discovery_ = library_->discovery();

    char vendor[256] = {};
    discovery_->getVendorName(vendor);
    std::printf("qvhost: plug-in %s, vendor \"%s\"%s; %zu stored camera(s) in %s\n", options_.plugin.c_str(), vendor,
        library_->emulated() ? " (emulated receivers)" : "", state_->records().size(), state_->path().c_str());
    service_ = std::make_unique<ServiceNotifier>();
    service_->ready("0 camera(s) streaming");
    if (!options_.onEvent.empty()) {
        std::string error;
        EventHook::Limits limits;
        limits.time = std::chrono::milliseconds(static_cast<long long>(options_.onEventTimeout * 1000));
        hook_ = std::make_unique<EventHook>(
            EventCommand(EventCommand::resolve(options_.onEvent, std::getenv("PATH"), error), options_.onEventArgs),
            limits);
    }

    sinks_.push_back(&health_->sink());
    if (console_) {
        sinks_.push_back(&console_->sink());
        sinks_.push_back(live_.get());
    }
    if (rtsp_)
        sinks_.push_back(rtsp_.get());
    if (onvif_)
        sinks_.push_back(&onvif_->sink());
    if (clips_)
        sinks_.push_back(clips_.get());
    if (options_.frameLog) {
        frameLog_ = std::make_unique<FrameLogSink>(options_.outDir, start_);
        sinks_.push_back(frameLog_.get());
    }
    if (options_.readDelayMs > 0) {
        readDelay_ = std::make_unique<ReadDelaySink>(std::chrono::milliseconds(options_.readDelayMs));
        sinks_.push_back(readDelay_.get());
    }
    return kExitOk;
}

// Asks for the camera of a stored record; a camera the plug-in cannot give
// yet becomes a hint for the receiver named in the record.
void RunCommand::askFor(const qvcip::CameraInfo& record)
{
    qvcip::BaseCameraManager* camera = discovery_->createCameraManager(record);
    if (!camera)
        return;
    auto session = std::make_unique<CameraSession>(camera, record, options_.outDir, start_, sinks_, recording_);
    std::printf("qvhost: camera %s ready after %.2f s (%s)\n", session->id().c_str(),
        seconds(SteadyClock::now() - start_), recordText(record.auxiliaryData).c_str());
    session->startStreams();
    sessions_->add(std::move(session));
}

void RunCommand::askForMissing()
{
    for (const qvcip::CameraInfo& record : state_->records())
        if (!sessions_->find(recordText(record.uid)))
            askFor(record);
}

void RunCommand::poll()
{
    const int count = std::min(discovery_->findCameras(listed_.get(), "0.0.0.0"), qvcip::kCameraArraySize);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (state_->put(listed_[i])) {
            changed = true;
            std::printf("qvhost: camera %s listed (%s)\n", recordText(listed_[i].uid).c_str(),
                recordText(listed_[i].auxiliaryData).c_str());
        }
    }
    changed = state_->assignEndpoints() || changed;
    // What the console or ONVIF recorded as desired since.
    changed = state_->unsaved() || changed;
    if (changed && !state_->save())
        std::fprintf(stderr, "qvhost: %s\n", state_->error().c_str());

    askForMissing();
    for (const auto& session : sessions_->all()) {
        session->startStreams();
        // Binds the camera object again to whichever receiver serves it;
        // the latest record names where it was heard last.
        const qvcip::CameraInfo* latest = state_->find(session->id());
        if (session->wantsCamera())
            if (qvcip::BaseCameraManager* again = discovery_->createCameraManager(latest ? *latest : session->record()))
                again->releaseRef();
        session->refreshSignal();
        keeper_->check(*session, SteadyClock::now());
    }
    std::vector<std::string> missing;
    for (const qvcip::CameraInfo& record : state_->records())
        if (!sessions_->find(recordText(record.uid)))
            missing.push_back(recordText(record.uid));
    health_->observe(sessions_->view(), missing);
    if (const std::string error = health_->error(); !error.empty() && error != healthError_) {
        healthError_ = error;
        std::fprintf(stderr, "qvhost: %s\n", error.c_str());
    }
    // Also as soon as something else takes the disk's free space.
    if (SteadyClock::now() >= nextRetention_ || retention_->shortOfSpace()) {
        nextRetention_ = SteadyClock::now() + kRetentionPeriod;
        retention_->apply();
        if (clips_)
            clips_->expire();
    }
    view_->tick(sessions_->view(), SteadyClock::now() - start_);
    if (console_)
        console_->publish(sessions_->view(), SteadyClock::now() - start_);
    if (metrics_) {
        std::vector<std::string> stored;
        for (const qvcip::CameraInfo& record : state_->records())
            stored.push_back(recordText(record.uid));
        metrics_->know(std::move(stored));
    }
    if (onvif_) {
        OnvifGateway::Addresses addresses;
        addresses.streamUrl = [this](const std::string& camera, int encoder) { return rtsp_->url(camera, encoder); };
        if (console_)
            addresses.snapshotBase = console_->url();
        onvif_->publish(sessions_->view(), *state_, addresses);
        if (onvif_->keep(*state_) && !state_->save())
            std::fprintf(stderr, "qvhost: %s\n", state_->error().c_str());
    }
    service_->status(streamingStatus(*sessions_, SteadyClock::now() - start_));
    service_->alive();
    // What the servers' bursts freed goes back to the system.
    HeapTrim::trim();
}

void RunCommand::reportEvent(const nlohmann::json& event)
{
    // Only queued: the command runs on the hook's own threads.
    if (hook_)
        hook_->post(event);
    if (onvif_)
        onvif_->events().linkEvent(event);
    if (event.value("phase", std::string()) != "begin")
        return;
    const std::string camera = event.value("camera", std::string());
    const std::string kind = event.value("kind", std::string());
    if (episodes_)
        episodes_->begun(camera, kind);
    // A clip around the moment it began (a setting changed is no fault).
    if (clips_ && kind != "settings_changed")
        clips_->request(camera, ClipKeeper::kAllEncoders, std::chrono::system_clock::now());
}

void RunCommand::waitForNextPoll(SteadyClock::time_point until)
{
    for (;;) {
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
        if (pause.count() <= 0 || StopSignal::requested())
            break;
        StopSignal::waitFor(std::min<std::chrono::milliseconds>(pause, kAskPeriod));
        if (!StopSignal::requested())
            askForMissing();
    }
}

RunSummary RunCommand::stop()
{
    const bool interrupted = StopSignal::requested();
    StopSignal::request();
    std::printf("qvhost: stopping%s\n", interrupted ? " (interrupted)" : "");
    service_->stopping();
    // No request may reach a camera object once the sessions release them.
    servers_.stop();
    // What the last requests made is kept too.
    if (onvif_ && onvif_->keep(*state_) && !state_->save())
        std::fprintf(stderr, "qvhost: %s\n", state_->error().c_str());

    if (!health_->save())
        std::fprintf(stderr, "qvhost: %s\n", health_->error().c_str());

    RunSummary summary;
    for (const auto& session : sessions_->all()) {
        session->stopStreams();
        summary.add(*session);
    }
    // With every stream stopped: the clips being written end here.
    if (clips_)
        clips_->close();
    if (rtsp_) {
        const LatencyLog::Summary latency = rtsp_->latency().summary();
        std::printf("qvhost: rtsp: %zu frames sent to clients, added latency median %.3f ms, p99 %.3f ms\n",
            latency.count, latency.medianMs, latency.p99Ms);
        rtspAudience_.reset();
        rtsp_.reset();
    }
    for (const qvcip::CameraInfo& record : state_->records())
        if (!sessions_->find(recordText(record.uid)))
            summary.addMissing(recordText(record.uid));
    // The last events' commands end within their limit.
    hook_.reset();
    // The host's order: readers, encoders and cameras, then the discovery
    // object, then the library.
    sessions_->clear();
    library_->releaseDiscovery();
    library_.reset();
    summary.setElapsed(SteadyClock::now() - start_);
    return summary;
}

int RunCommand::summarize(RunSummary& summary)
{
    if (const auto ffmpeg = Snapshot::findFfmpeg()) {
        for (RunSummary::Camera& camera : summary.cameras())
            for (RunSummary::Encoder& encoder : camera.encoders) {
                if (encoder.recording.empty())
                    continue;
                const std::string picture = streamFile(options_.outDir, safeFileID(camera.id), encoder.number, ".png");
                if (Snapshot::make(*ffmpeg, options_.outDir + "/" + encoder.recording, picture))
                    encoder.snapshot = picture.substr(picture.rfind('/') + 1);
            }
    }
    summary.print(stdout);
    // The recordings are the job: a summary that cannot be written (a full
    // disk) is one line, and the exit code says what the recording did.
    std::string error;
    if (summary.write(options_.outDir + "/summary.json", error))
        std::printf("qvhost: recordings, snapshots and summary in %s\n", options_.outDir.c_str());
    else
        std::printf("qvhost: %s; the summary is the one above\n", error.c_str());
    if (summary.nothingRecorded()) {
        std::printf("qvhost: nothing could be recorded in %s\n", options_.outDir.c_str());
        return kExitOutput;
    }
    return kExitOk;
}

} // namespace qvhost
