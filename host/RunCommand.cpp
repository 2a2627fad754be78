#include "host/RunCommand.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "host/CameraSession.h"
#include "host/ExitCode.h"
#include "host/FileNames.h"
#include "host/FrameLogSink.h"
#include "host/FrameSink.h"
#include "host/ListenAddress.h"
#include "host/PluginLibrary.h"
#include "host/ReadDelaySink.h"
#include "host/RecordText.h"
#include "host/RunSummary.h"
#include "host/SessionList.h"
#include "host/Snapshot.h"
#include "host/StartChecks.h"
#include "host/StateStore.h"
#include "host/StatusView.h"
#include "host/StopSignal.h"
#include "host/console/ConsoleServer.h"
#include "host/console/LiveRoutes.h"
#include "host/console/MetricsRoutes.h"
#include "host/gateway/RtspGateway.h"
#include "host/live/LiveGateway.h"

namespace qvhost {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::seconds(1);

double seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

RunCommand::RunCommand(Options options)
    : options_(std::move(options))
{
    if (options_.stateFile.empty())
        options_.stateFile = options_.outDir + "/cameras.json";
    if (options_.listen.empty())
        options_.listen = ListenAddress::kDefault;
}

int RunCommand::prepareGateway()
{
    if (!options_.rtspPort && !options_.httpPort)
        return kExitOk;
    if (!options_.authFile.empty()) {
        std::string error;
        credentials_ = AuthFile::load(options_.authFile, error);
        if (!credentials_) {
            std::fprintf(stderr, "qvhost: %s\n", error.c_str());
            return kExitUsage;
        }
    } else if (!ListenAddress::isLoopback(options_.listen)) {
        std::printf("qvhost: warning: listening on %s without --auth: anyone who reaches it may watch the streams "
                    "and change the cameras' settings\n",
            options_.listen.c_str());
    }
    return kExitOk;
}

int RunCommand::run()
{
    const SteadyClock::time_point start = SteadyClock::now();
    StopSignal::install();

    StateStore state(options_.stateFile);
    if (const int code = loadState(state))
        return code;
    if (const int code = prepareOutputFolder(options_.outDir))
        return code;
    if (const int code = prepareGateway())
        return code;
    std::unique_ptr<RtspGateway> rtsp;
    if (options_.rtspPort)
        rtsp = std::make_unique<RtspGateway>(RtspGateway::Options { options_.listen, options_.rtspPort, credentials_ });
    // The routes outlive the console's server, which serves them.
    std::unique_ptr<LiveGateway> live;
    std::unique_ptr<LiveRoutes> liveRoutes;
    std::unique_ptr<MetricsRoutes> metrics;
    std::unique_ptr<ConsoleServer> console;
    if (options_.httpPort) {
        console = std::make_unique<ConsoleServer>(options_.listen, options_.httpPort, credentials_);
        live = std::make_unique<LiveGateway>(static_cast<std::size_t>(options_.maxViewers));
        liveRoutes = std::make_unique<LiveRoutes>(*live);
        metrics = std::make_unique<MetricsRoutes>(console->model(), rtsp.get(), live.get());
        console->add(*liveRoutes);
        console->add(*metrics);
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
    std::unique_ptr<PluginLibrary> library;
    if (const int code = openPlugin(options_.plugin, library))
        return code;
    qvcip::CameraDiscoveryManager* discovery = library->discovery();

    char vendor[256] = {};
    discovery->getVendorName(vendor);
    std::printf("qvhost: plug-in %s, vendor \"%s\"%s; %zu stored camera(s) in %s\n", options_.plugin.c_str(), vendor,
        library->emulated() ? " (emulated receivers)" : "", state.records().size(), state.path().c_str());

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
        auto session = std::make_unique<CameraSession>(camera, record, options_.outDir, start, sinks);
        std::printf("qvhost: camera %s ready after %.2f s (%s)\n", session->id().c_str(),
            seconds(SteadyClock::now() - start), recordText(record.auxiliaryData).c_str());
        session->startStreams();
        sessions.add(std::move(session));
    };

    // As after a restart: the stored records first, so that their hints are
    // in place before the first scan starts the receivers' searches.
    for (const qvcip::CameraInfo& record : state.records())
        if (!sessions.find(recordText(record.uid)))
            askFor(record);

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
        if (changed && !state.save())
            std::fprintf(stderr, "qvhost: %s\n", state.error().c_str());

        for (const qvcip::CameraInfo& record : state.records())
            if (!sessions.find(recordText(record.uid)))
                askFor(record);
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
        view.tick(sessions.view(), SteadyClock::now() - start);
        if (console)
            console->publish(sessions.view(), SteadyClock::now() - start);

        if (options_.seconds > 0 && SteadyClock::now() >= deadline)
            break;
        nextPoll += kPollPeriod;
        auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - SteadyClock::now());
        if (options_.seconds > 0)
            pause
                = std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()));
        if (pause.count() > 0)
            StopSignal::waitFor(pause);
    }
    const bool interrupted = StopSignal::requested();
    StopSignal::request();
    std::printf("qvhost: stopping%s\n", interrupted ? " (interrupted)" : "");
    // No request may reach a camera object once the sessions release them.
    if (console) {
        // Ends the live viewers' responses first: the server's stop waits
        // for them.
        live->stop();
        console->stop();
    }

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
