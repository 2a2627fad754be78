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
    CLI::App* runCommand = qvhost::RunCommand::declare(app, run);

    std::string configFile;
    runCommand->add_option("--config", configFile, "TOML file with any of these options (the command line wins)")
        ->configurable(false);

    std::string checkedFile;
    CLI::App* checkCommand = app.add_subcommand("check-config", "check a configuration file of run, start nothing");
    checkCommand->add_option("FILE", checkedFile, "the TOML file")->required();

    qvhost::ParamsCommand::Options params;
    params.plugin = run.plugin;
    qvhost::ParamsCommand::declare(app, params);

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
