#pragma once
// Runs qvhost as a child process, as an operator would, with its standard
// output and error collected; a test can wait for a line before it signals
// the child.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvhost::test {

class HostProcess {
public:
    // Starts program with args; env entries are set in the child on top of
    // the test's own environment.
    HostProcess(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            for (const auto& [name, value] : env)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }

    ~HostProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait(std::chrono::seconds(10));
        }
        if (out_ >= 0)
            ::close(out_);
    }

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Reads output until text appears or the time is up.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end || !readSome(end))
                return output_.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int number) { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // The exit code (128 + signal for a child killed by a signal), or
    // nothing when it did not end in time.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            readSome(std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else if (std::chrono::steady_clock::now() >= end)
                return std::nullopt;
        }
        while (readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(200))) { }
        return status_;
    }

    const std::string& output() const { return output_; }

private:
    // False at the end of the output or when the time is up.
    bool readSome(std::chrono::steady_clock::time_point end)
    {
        if (out_ < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready = { out_, POLLIN, 0 };
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

} // namespace qvhost::test
