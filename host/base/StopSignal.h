#pragma once
// Ctrl-C and SIGTERM for the host: the first asks for a clean stop, a second
// one ends the process at once, by that signal (status 130 after Ctrl-C).

#include <chrono>

namespace qvhost {

class StopSignal {
public:
    // Installs the handlers for SIGINT and SIGTERM.
    static void install();
    static bool requested();
    // Asks for the stop from inside the process (the run's time is up).
    static void request();
    // Sleeps up to the duration, returning early (true) once a stop is asked.
    static bool waitFor(std::chrono::milliseconds duration);
};

} // namespace qvhost
