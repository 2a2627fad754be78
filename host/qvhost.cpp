// qvhost: the reference host. It loads a camera plug-in the way a video
// server does and drives it through the host interfaces alone.

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "host/ExitCode.h"
#include "host/ParamsCommand.h"
#include "host/RunCommand.h"
#include "host/SimLibrary.h"

int main(int argc, char** argv)
{
    // The plug-in's diagnostic lines and the host's own stay in order in a
    // pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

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
    runCommand->add_option("--rtsp", run.rtspPort, "serve every encoder over RTSP on this port")
        ->check(CLI::Range(1, 65535));
    runCommand->add_option("--http", run.httpPort, "serve the web console on this port")->check(CLI::Range(1, 65535));
    runCommand->add_option("--max-viewers", run.maxViewers, "live viewers of the web console per stream at most")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    runCommand->add_option("--listen", run.listen, "address of the RTSP and web servers (default: 127.0.0.1)");
    runCommand->add_option("--auth", run.authFile,
        "file with one line user:password (not readable by every user) that the RTSP and web servers ask for");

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
    try {
        if (runCommand->parsed())
            return qvhost::RunCommand(run).run();
        return qvhost::ParamsCommand(params).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvhost: %s\n", e.what());
        return qvhost::kExitFailure;
    }
}
