#pragma once
// qvhost params: waits for one camera, shows its advanced parameters as a
// host does (from the description XML), applies writes and the commit.

#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace qvhost {

class ParamsCommand {
public:
    struct Options {
        std::string plugin;
        std::string camera; // the camera id (its identity text)
        std::vector<std::string> sets; // KEY=VALUE
        bool commit = false;
        int waitSeconds = 60;
        // After the camera appears: time for the plug-in to read the
        // camera's configuration, before which it drops a commit.
        int settleSeconds = 5;
        // Optional: stored records give hints, and with a commit the
        // on-screen settings the camera took are kept there as desired.
        std::string stateFile;
        // Only drops the camera's desired settings from the state file.
        bool forget = false;
    };

    // The params subcommand of app, its options read into options.
    static CLI::App* declare(CLI::App& app, Options& options);

    explicit ParamsCommand(Options options);
    // The exit code (ExitCode.h).
    int run();

private:
    int forget();

    Options options_;
};

} // namespace qvhost
