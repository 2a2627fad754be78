#include "host/app/RunCommand.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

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
#include "host/console/ConsoleServer.h"
#include "host/console/RecordingRoutes.h"
#include "host/http/LoginThrottle.h"
#include "host/live/LiveGateway.h"
#include "host/live/LiveRoutes.h"
#include "host/metrics/MetricsRoutes.h"
#include "host/onvif/OnvifGateway.h"
#include "host/record/RecordSettings.h"
#include "host/record/Retention.h"
#include "host/record/SegmentFiles.h"
#include "host/rtsp/RtspGateway.h"
#include "host/session/CameraSession.h"
#include "host/session/PluginLibrary.h"
#include "host/session/SessionList.h"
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
    const SteadyClock::time_point start = SteadyClock::now();
    StopSignal::install();
    // As many descriptors as the system lets us have; the servers leave a
    // reserve of them for the recordings.
    DescriptorBudget::raiseLimit();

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
    std::optional<FolderLock> outLock;
    if (const int code = prepareOutputFolder(options_.outDir, outLock))
        return code;
    std::optional<FolderLock> stateLock;
    if (const int code = prepareStateFolder(options_.stateFile, options_.outDir, stateLock))
        return code;
    StateStore state(options_.stateFile);
    if (const int code = loadState(state))
        return code;
    if (const int code = prepareGateway())
        return code;
    // What an earlier run left unfinished plays up to its last fragment.
    SegmentFiles::tidyAll(options_.outDir);
    Retention retention(options_.outDir, { options_.keepHours, options_.keepGib });
    RecordSettings recording;
    recording.mode = options_.record == "h264" ? RecordSettings::Mode::H264
        : options_.record == "off"             ? RecordSettings::Mode::Off
                                               : RecordSettings::Mode::Mp4;
    recording.segment = std::chrono::seconds(options_.segmentSeconds);
    recording.retention = retention.active() ? &retention : nullptr;
    retention.apply();
    auto nextRetention = SteadyClock::now() + kRetentionPeriod;
    // Failed logins through every door count together.
    const auto logins = std::make_shared<LoginThrottle>();
    std::unique_ptr<RtspGateway> rtsp;
    if (options_.rtspPort) {
        RtspGateway::Options gateway { options_.listen, options_.rtspPort, credentials_ };
        gateway.logins = logins;
        gateway.tlsCertificate = options_.tlsCertificate;
        gateway.tlsKey = options_.tlsKey;
        rtsp = std::make_unique<RtspGateway>(gateway);
    }
    // The routes outlive the console's server, which serves them.
    std::unique_ptr<LiveGateway> live;
    std::unique_ptr<LiveRoutes> liveRoutes;
    std::unique_ptr<MetricsRoutes> metrics;
    std::unique_ptr<RecordingRoutes> recordingRoutes;
    std::unique_ptr<ConsoleServer> console;
    if (options_.httpPort) {
        ConsoleServer::Security security;
        security.allowHosts = options_.allowHosts;
        security.tlsCertificate = options_.tlsCertificate;
        security.tlsKey = options_.tlsKey;
        security.logins = logins;
        console = std::make_unique<ConsoleServer>(options_.listen, options_.httpPort, credentials_, security);
        live = std::make_unique<LiveGateway>(static_cast<std::size_t>(options_.maxViewers));
        liveRoutes = std::make_unique<LiveRoutes>(*live);
        metrics = std::make_unique<MetricsRoutes>(
            console->model(), rtsp.get(), live.get(), credentials_ ? logins.get() : nullptr);
        console->add(*liveRoutes);
        console->add(*metrics);
        recordingRoutes = std::make_unique<RecordingRoutes>(options_.outDir);
        console->add(*recordingRoutes);
        std::string error;
        if (!console->start(&error)) {
            std::fprintf(stderr, "qvhost: console: %s\n", error.c_str());
            return kExitFailure;
        }
        std::printf("qvhost: console at %s\n", console->url().c_str());
    }
    if (rtsp) {
        std::string error;
        if (!rtsp->start(error)) {
            std::fprintf(stderr, "qvhost: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    std::unique_ptr<OnvifGateway> onvif;
    if (options_.onvifPort) {
        onvif = std::make_unique<OnvifGateway>(
            OnvifGateway::Options { options_.listen, options_.onvifPort, credentials_, logins });
        std::string error;
        if (!onvif->start(error)) {
            std::fprintf(stderr, "qvhost: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    // Older state files keep no endpoint references: they get theirs now.
    if (state.assignEndpoints() && !state.save())
        std::fprintf(stderr, "qvhost: %s\n", state.error().c_str());
    std::unique_ptr<PluginLibrary> library;
    if (const int code = openPlugin(options_.plugin, library))
        return code;
    qvcip::CameraDiscoveryManager* discovery = library->discovery();

    char vendor[256] = {};
    discovery->getVendorName(vendor);
    std::printf("qvhost: plug-in %s, vendor \"%s\"%s; %zu stored camera(s) in %s\n", options_.plugin.c_str(), vendor,
        library->emulated() ? " (emulated receivers)" : "", state.records().size(), state.path().c_str());
    ServiceNotifier service;
    service.ready("0 camera(s) streaming");

    // Every delivered frame also goes to these (the gateway's servers, the
    // web console, the frame log, a slow host's pause).
    std::vector<FrameSink*> sinks;
    if (console) {
        sinks.push_back(&console->sink());
        sinks.push_back(live.get());
    }
    if (rtsp)
        sinks.push_back(rtsp.get());
    std::unique_ptr<FrameLogSink> frameLog;
    if (options_.frameLog) {
        frameLog = std::make_unique<FrameLogSink>(options_.outDir, start);
        sinks.push_back(frameLog.get());
    }
    std::unique_ptr<ReadDelaySink> readDelay;
    if (options_.readDelayMs > 0) {
        readDelay = std::make_unique<ReadDelaySink>(std::chrono::milliseconds(options_.readDelayMs));
        sinks.push_back(readDelay.get());
    }

    SessionList sessions;
    // Asks for the camera of a stored record; a camera the plug-in cannot
    // give yet becomes a hint for the receiver named in the record.
    auto askFor = [&](const qvcip::CameraInfo& record) {
        qvcip::BaseCameraManager* camera = discovery->createCameraManager(record);
        if (!camera)
            return;
        auto session = std::make_unique<CameraSession>(camera, record, options_.outDir, start, sinks, recording);
        std::printf("qvhost: camera %s ready after %.2f s (%s)\n", session->id().c_str(),
            seconds(SteadyClock::now() - start), recordText(record.auxiliaryData).c_str());
        session->startStreams();
        sessions.add(std::move(session));
    };

    auto askForMissing = [&] {
        for (const qvcip::CameraInfo& record : state.records())
            if (!sessions.find(recordText(record.uid)))
                askFor(record);
    };
    // As after a restart: the stored records first, so that their hints are
    // in place before the first scan starts the receivers' searches.
    askForMissing();

    StatusView view(stdout, ::isatty(STDOUT_FILENO) == 1);
    auto listed = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
    const auto deadline = start + std::chrono::seconds(options_.seconds);
    auto nextPoll = SteadyClock::now();
    while (!StopSignal::requested()) {
        const int count = std::min(discovery->findCameras(listed.get(), "0.0.0.0"), qvcip::kCameraArraySize);
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            if (state.put(listed[i])) {
                changed = true;
                std::printf("qvhost: camera %s listed (%s)\n", recordText(listed[i].uid).c_str(),
                    recordText(listed[i].auxiliaryData).c_str());
            }
        }
        changed = state.assignEndpoints() || changed;
        if (changed && !state.save())
            std::fprintf(stderr, "qvhost: %s\n", state.error().c_str());

        askForMissing();
        for (const auto& session : sessions.all()) {
            session->startStreams();
            // Binds the camera object again to whichever receiver serves it;
            // the latest record names where it was heard last.
            const qvcip::CameraInfo* latest = state.find(session->id());
            if (session->wantsCamera())
                if (qvcip::BaseCameraManager* again
                    = discovery->createCameraManager(latest ? *latest : session->record()))
                    again->releaseRef();
            session->refreshSignal();
        }
        if (SteadyClock::now() >= nextRetention) {
            nextRetention += kRetentionPeriod;
            retention.apply();
        }
        view.tick(sessions.view(), SteadyClock::now() - start);
        if (console)
            console->publish(sessions.view(), SteadyClock::now() - start);
        if (onvif)
            onvif->publish(sessions.view(), state, *rtsp, console.get());
        service.status(streamingStatus(sessions, SteadyClock::now() - start));
        service.alive();
        // What the servers' bursts freed goes back to the system.
        HeapTrim::trim();

        if (options_.seconds > 0 && SteadyClock::now() >= deadline)
            break;
        nextPoll += kPollPeriod;
        const auto until = options_.seconds > 0 ? std::min(nextPoll, deadline) : nextPoll;
        for (;;) {
            const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
            if (pause.count() <= 0 || StopSignal::requested())
                break;
            StopSignal::waitFor(std::min<std::chrono::milliseconds>(pause, kAskPeriod));
            if (!StopSignal::requested())
                askForMissing();
        }
    }
    const bool interrupted = StopSignal::requested();
    StopSignal::request();
    std::printf("qvhost: stopping%s\n", interrupted ? " (interrupted)" : "");
    service.stopping();
    // No request may reach a camera object once the sessions release them.
    if (console) {
        // Ends the live viewers' responses first: the server's stop waits
        // for them.
        live->stop();
        console->stop();
    }
    if (onvif)
        onvif->stop();

    RunSummary summary;
    for (const auto& session : sessions.all()) {
        session->stopStreams();
        summary.add(*session);
    }
    if (rtsp) {
        const LatencyLog::Summary latency = rtsp->latency().summary();
        std::printf("qvhost: rtsp: %zu frames sent to clients, added latency median %.3f ms, p99 %.3f ms\n",
            latency.count, latency.medianMs, latency.p99Ms);
        rtsp.reset();
    }
    for (const qvcip::CameraInfo& record : state.records())
        if (!sessions.find(recordText(record.uid)))
            summary.addMissing(recordText(record.uid));
    // The host's order: readers, encoders and cameras, then the discovery
    // object, then the library.
    sessions.clear();
    library->releaseDiscovery();
    library.reset();
    summary.setElapsed(SteadyClock::now() - start);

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
    const std::string summaryPath = options_.outDir + "/summary.json";
    if (!summary.write(summaryPath)) {
        std::fprintf(stderr, "qvhost: cannot write %s\n", summaryPath.c_str());
        return kExitOutput;
    }
    std::printf("qvhost: recordings, snapshots and summary in %s\n", options_.outDir.c_str());
    return kExitOk;
}

} // namespace qvhost
