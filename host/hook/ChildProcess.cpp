#include "host/hook/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qvhost {

namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::vector<char*> pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (const std::string& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// Waits for the child to end, up to deadline; true when it ended (not yet
// reaped, so that its process group cannot be another's yet).
bool waitForEnd(pid_t pid, Clock::time_point deadline)
{
    const Descriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pidfd.get() >= 0) {
            pollfd watched { pidfd.get(), POLLIN, 0 };
            ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        } else {
            // Kernels before 5.3 have no process descriptors.
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(10)));
        }
    }
}

} // namespace

std::string ChildProcess::Outcome::describe(std::chrono::milliseconds limit) const
{
    switch (ending) {
    case Ending::Exited:
        return "exit status " + std::to_string(code);
    case Ending::Signalled: {
        // sigabbrev_np, unlike strsignal, keeps no buffer of its own.
        const char* name = sigabbrev_np(code);
        return "killed by signal " + std::to_string(code) + (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    case Ending::TimedOut: {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(limit).count());
        return std::string("killed after its time limit of ") + seconds + " s";
    }
    case Ending::NotStarted:
        return "could not start: " + error;
    }
    return {};
}

ChildProcess::Outcome ChildProcess::run(const std::string& program, const std::vector<std::string>& argv,
    const std::vector<std::string>& environment, const std::string& input, std::chrono::milliseconds limit)
{
    Outcome outcome;
    const auto deadline = Clock::now() + limit;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.error = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);
    // The whole input goes into the pipe before the child starts: no write
    // can then block on a child that does not read, nor raise SIGPIPE in the
    // host when the child ends without reading.
    ::fcntl(writing.get(), F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(writing.get(), input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            outcome.error = n < 0 && errno != EAGAIN ? std::string("pipe: ") + std::strerror(errno)
                                                     : "the event is larger than a pipe holds";
            return outcome;
        }
        written += static_cast<std::size_t>(n);
    }
    writing.reset();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reading.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing of the host's (sockets, recordings, locks) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the time limit ends whatever the program started,
    // and the terminal's Ctrl-C meant for qvhost does not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> arguments = pointers(argv);
    std::vector<char*> variables = pointers(environment);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    reading.reset();
    if (failed != 0) {
        outcome.error = program + ": " + std::strerror(failed);
        return outcome;
    }

    const bool ended = waitForEnd(pid, deadline);
    if (!ended)
        ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!ended) {
        outcome.ending = Outcome::Ending::TimedOut;
    } else if (WIFEXITED(status)) {
        outcome.ending = Outcome::Ending::Exited;
        outcome.code = WEXITSTATUS(status);
    } else {
        outcome.ending = Outcome::Ending::Signalled;
        outcome.code = WTERMSIG(status);
    }
    return outcome;
}

} // namespace qvhost
