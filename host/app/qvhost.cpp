// qvhost: the reference host. It loads a camera plug-in the way a video
// server does and drives it through the host interfaces alone.

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "host/app/ConfigFile.h"
#include "host/app/ParamsCommand.h"
#include "host/app/RunCheck.h"
#include "host/app/RunCommand.h"
#include "host/base/ExitCode.h"
#include "host/base/FileMode.h"
#include "host/base/HeapTrim.h"
#include "host/session/SimLibrary.h"

int main(int argc, char** argv)
{
    // The plug-in's diagnostic lines and the host's own stay in order in a
    // pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qvhost::HeapTrim::limitArenas();

    CLI::App app { "qvhost: the reference host for the it930x camera plug-in" };
    app.footer(qvhost::kExitCodeTable);
    app.require_subcommand(1);

    qvhost::RunCommand::Options run;
    run.plugin = qvhost::simLibraryBesideExecutable();
    run.outDir = "qvhost-out";
    CLI::App* runCommand = app.add_subcommand("run", "discover, stream, record and show every camera");
    runCommand->add_option("--plugin", run.plugin, "plug-in library (default: the sim library beside qvhost)");
    runCommand->add_option("--seconds", run.seconds, "stop after N seconds (0: at Ctrl-C or SIGTERM)")
        ->check(CLI::NonNegativeNumber);
    runCommand->add_option("--out", run.outDir, "folder of the recordings, snapshots and summary")
        ->capture_default_str();
    runCommand->add_option("--state", run.stateFile, "the host's stored camera records (default: OUT/cameras.json)");
    runCommand->add_flag("--frame-log", run.frameLog,
        "write OUT/<camera>-<encoder>.frames: per frame its time, size, FNV-1a hash and drop mark");
    runCommand->add_option("--read-delay", run.readDelayMs, "pause MS after each frame (a host slower than the stream)")
        ->check(CLI::NonNegativeNumber);
    runCommand
        ->add_option("--record", run.record,
            "mp4: timed MP4 segments in OUT/<camera>/<encoder>/; h264: one raw file per encoder; off: none")
        ->capture_default_str()
        ->check(CLI::IsMember({ "mp4", "h264", "off" }));
    runCommand->add_option("--segment", run.segmentSeconds, "length of an MP4 segment in seconds (cut at a keyframe)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    runCommand->add_option("--keep-hours", run.keepHours, "remove segments that ended more than H hours ago")
        ->check(CLI::PositiveNumber);
    runCommand->add_option("--keep-gib", run.keepGib, "remove the oldest segments while OUT's segments take more GiB")
        ->check(CLI::PositiveNumber);
    runCommand
        ->add_option_function<std::string>(
            "--file-mode", [&run](const std::string& text) { run.fileMode = *qvhost::FileMode::parse(text); },
            "octal mode of the recordings, snapshots and summary, whatever the umask (default: 0640)")
        ->check(CLI::Validator(
            [](std::string& text) {
                return qvhost::FileMode::parse(text) ? std::string()
                                                     : "an octal mode up to 0777 that lets the owner read and write";
            },
            "MODE"));
    runCommand->add_option("--rtsp", run.rtspPort, "serve every encoder over RTSP on this port")
        ->check(CLI::Range(1, 65535));
    runCommand->add_option("--http", run.httpPort, "serve the web console on this port")->check(CLI::Range(1, 65535));
    runCommand
        ->add_option("--onvif", run.onvifPort,
            "offer every camera as an ONVIF device on this port, with WS-Discovery (needs --rtsp); 0: off")
        ->check(CLI::Range(0, 65535));
    runCommand->add_option("--max-viewers", run.maxViewers, "live viewers of the web console per stream at most")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    runCommand->add_option("--listen", run.listen, "address of the RTSP, web and ONVIF servers (default: 127.0.0.1)");
    runCommand->add_option("--auth", run.authFile,
        "file with one line user:password (not readable by every user) that the RTSP, web and ONVIF servers ask for");
    runCommand->add_option("--allow-host", run.allowHosts,
        "a further name the web console answers for, as in http://NAME:PORT/ (repeatable; needs --auth)");
    runCommand->add_option(
        "--tls-cert", run.tlsCertificate, "PEM certificate (chain) for HTTPS and RTSPS; with --tls-key");
    runCommand->add_option("--tls-key", run.tlsKey, "PEM private key of --tls-cert (not readable by other users)");

    std::string configFile;
    runCommand->add_option("--config", configFile, "TOML file with any of these options (the command line wins)")
        ->configurable(false);

    std::string checkedFile;
    CLI::App* checkCommand = app.add_subcommand("check-config", "check a configuration file of run, start nothing");
    checkCommand->add_option("FILE", checkedFile, "the TOML file")->required();

    qvhost::ParamsCommand::Options params;
    params.plugin = run.plugin;
    CLI::App* paramsCommand = app.add_subcommand("params", "show and change a camera's advanced parameters");
    paramsCommand->add_option("--plugin", params.plugin, "plug-in library (default: the sim library beside qvhost)");
    paramsCommand->add_option("--camera", params.camera, "the camera id")->required();
    paramsCommand->add_option("--set", params.sets, "write a parameter, KEY=VALUE (repeatable)");
    paramsCommand->add_flag("--commit", params.commit, "send the written values to the camera");
    paramsCommand->add_option("--wait", params.waitSeconds, "seconds to wait for the camera")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    paramsCommand
        ->add_option("--settle", params.settleSeconds,
            "seconds to let the plug-in read the camera's configuration before showing it")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    paramsCommand->add_option("--state", params.stateFile, "stored camera records, for hints");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? qvhost::kExitOk : qvhost::kExitUsage;
    }
    // A file for check-config, else the one run names: either way read into
    // run's options.
    const std::string& config = checkCommand->parsed() ? checkedFile : configFile;
    qvhost::ConfigFile::Outcome file;
    if (!config.empty())
        file = qvhost::ConfigFile::read(*runCommand, config);
    run.places = file.places;
    // The file's mistakes and what run refuses in its options, every one of
    // them: check-config shows what run would.
    if (checkCommand->parsed() || !file.errors.empty()) {
        for (const std::string& error : file.errors)
            std::fprintf(stderr, "qvhost: %s\n", error.c_str());
        const auto problems = qvhost::RunCheck::check(run);
        for (const qvhost::RunCheck::Problem& problem : problems)
            std::fprintf(stderr, "qvhost: %s\n", problem.text.c_str());
        if (!file.errors.empty() || !problems.empty())
            return qvhost::kExitUsage;
        std::printf("qvhost: %s is a valid configuration\n", config.c_str());
        return qvhost::kExitOk;
    }
    try {
        if (runCommand->parsed())
            return qvhost::RunCommand(run).run();
        return qvhost::ParamsCommand(params).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvhost: %s\n", e.what());
        return qvhost::kExitFailure;
    }
}
