#pragma once
// qvhost run: the main job. Loads the plug-in, polls for cameras every
// second, keeps every camera record in the state file, streams and records
// both encoders of every camera, shows the status and ends with a summary.

#include <string>

namespace qvhost {

class RunCommand {
public:
    struct Options {
        std::string plugin;
        int seconds = 0; // 0: until Ctrl-C or SIGTERM
        std::string outDir;
        std::string stateFile; // empty: <outDir>/cameras.json
        // Each encoder's frame log to OUT/<camera id>-<encoder>.frames.
        bool frameLog = false;
        // A pause after each frame read, in milliseconds.
        int readDelayMs = 0;
    };

    explicit RunCommand(Options options);
    // The exit code (ExitCode.h).
    int run();

private:
    Options options_;
};

} // namespace qvhost
