// it930x-soak: the plug-in over 16 emulated receivers for a long while,
// driven as a host drives it, with a verdict on memory, stalls and loss.

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "host/session/SimLibrary.h"
#include "host/soak/SoakRun.h"

int main(int argc, char** argv)
{
    // The plug-in's lines and the soak's own stay in order in a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    soak::SoakRun::Options options;
    options.plugin = qvhost::simLibraryBesideExecutable();
    options.fixtureBase = IT930X_SOAK_FIXTURE;
    options.workDir = "soak-out";
    CLI::App app { "it930x-soak: the sim library under a host's load for a long while" };
    app.footer("Exit codes: 0 passed, 1 failed (memory growth, a stalled stream, lost frames), "
               "2 bad command line or files, 3 the library does not load or has no emulator.");
    // The last of a repeated option counts: a script's defaults stay
    // overridable by the arguments after them.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--plugin", options.plugin, "the sim library (default: beside the executable)");
    app.add_option("--seconds", options.seconds, "how long to stream")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--receivers", options.receivers, "emulated receivers, one transmitter each")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--every", options.reportSeconds, "seconds between two figure lines")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--warm-up", options.warmUpSeconds,
        "seconds before the memory reference (default: a tenth of the run, 60 s at least, half the run at most)");
    app.add_option("--max-growth-mib", options.maxGrowthMiB, "resident memory growth allowed after the warm-up")
        ->capture_default_str();
    app.add_option("--stall", options.stallSeconds, "seconds without a frame that count as a stopped stream")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--pause-ms", options.pauseMs, "rest between two rounds of a host call loop")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--interrupt-ms", options.interruptPeriodMs, "time between two interrupts (each of another stream)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--work", options.workDir, "folder of the scenario and the emulator's report")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? soak::SoakRun::kPassed : soak::SoakRun::kUsage;
    }
    ::mkdir(options.workDir.c_str(), 0755);
    return soak::SoakRun(options).run();
}
