#pragma once
// One run of a program in a process group of its own: its standard input a
// given text, its standard output discarded, its standard error the host's;
// the whole group killed when it outlives its time limit.

#include <chrono>
#include <string>
#include <vector>

namespace qvhost {

class ChildProcess {
public:
    struct Outcome {
        enum class Ending { Exited, Signalled, TimedOut, NotStarted };
        Ending ending = Ending::NotStarted;
        // The exit status or the signal's number.
        int code = 0;
        // Why it did not start.
        std::string error;

        bool succeeded() const { return ending == Ending::Exited && code == 0; }
        // "exit status 3", "killed by signal 9 (SIGKILL)", "killed after its time
        // limit of 10 s", "could not start: ...".
        std::string describe(std::chrono::milliseconds limit) const;
    };

    // Runs program (a path) with argv and exactly the environment given,
    // input on its standard input (at most a pipe's buffer, 64 KiB), and
    // waits for it up to limit.
    static Outcome run(const std::string& program, const std::vector<std::string>& argv,
        const std::vector<std::string>& environment, const std::string& input, std::chrono::milliseconds limit);
};

} // namespace qvhost
