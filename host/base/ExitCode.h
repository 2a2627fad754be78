#pragma once
// The exit codes of qvhost: each failure a caller may want to tell apart has
// its own.

namespace qvhost {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1, // anything not listed below
    kExitUsage = 2, // bad command line or configuration file
    kExitLibrary = 3, // library not loaded, no entry function or no interface; GStreamer element missing
    kExitState = 4, // state file unreadable or malformed
    kExitOutput = 5, // output folder cannot be written
    kExitNoReceivers = 6, // no receiver nodes for the production library
    kExitCameraNotFound = 7, // params: the camera did not appear in time
    kExitParamRefused = 8, // params: a write or the commit was refused
    kExitInterrupted = 130, // a second Ctrl-C: ended by SIGINT at once (128 + 2)
};

// The table as qvhost --help and docs/qvhost.md show it.
inline constexpr const char* kExitCodeTable
    = "Exit codes:\n"
      "  0    done\n"
      "  1    other failure\n"
      "  2    bad command line or configuration file\n"
      "  3    the plug-in library does not load, lacks createQVPluginInstance or its interfaces; or a GStreamer\n"
      "       element a server needs is missing\n"
      "  4    the state file is unreadable or malformed (a malformed one is kept aside), or its folder is unusable\n"
      "  5    the output folder cannot be written or is held by another qvhost\n"
      "  6    no receiver nodes in the device folder (production library)\n"
      "  7    params: the camera did not appear in time\n"
      "  8    params: a parameter write or the commit was refused\n"
      "  130  a second Ctrl-C ended qvhost at once (by SIGINT; 143 for a second SIGTERM)\n";

} // namespace qvhost
