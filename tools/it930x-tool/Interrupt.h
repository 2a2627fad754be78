#pragma once
// Ctrl-C and SIGTERM end a running subcommand at its next step instead of
// the process, so that a recording is closed and a last report printed.

namespace ite::tool {

class Interrupt {
public:
    static void install();
    static bool requested();
    // Clears a request, for a new run in the same process.
    static void reset();
};

} // namespace ite::tool
