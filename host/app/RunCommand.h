#pragma once
// qvhost run: the main job. Loads the plug-in, polls for cameras every
// second, keeps every camera record in the state file, streams and records
// both encoders of every camera, shows the status and ends with a summary.

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "host/base/AuthFile.h"

namespace qvhost {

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
        // The mode of the recordings and every other file of the output
        // folder, whatever the umask.
        mode_t fileMode = 0640;
        // Where each option read from a configuration file was set,
        // "FILE:LINE", by long name (for the lines that refuse it).
        std::map<std::string, std::string> places;
    };

    explicit RunCommand(Options options);
    // The exit code (ExitCode.h).
    int run();

private:
    // Loads the credentials (checked by then) and warns of an open address;
    // an exit code on failure.
    int prepareGateway();

    Options options_;
    std::optional<AuthFile::Credentials> credentials_;
};

} // namespace qvhost
