#pragma once
// Runs qvhost as a child process, as an operator would, with its standard
// output and error collected as it comes; a test can wait for a line before
// it signals the child.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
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
        reader_ = std::thread([this] { read(); });
    }

    ~HostProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait(std::chrono::seconds(10));
        }
        stopReading_ = true;
        if (reader_.joinable())
            reader_.join();
        if (out_ >= 0)
            ::close(out_);
    }

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits until text appears in the output or the time is up.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return output_.find(text) != std::string::npos || ended_; })
            && output_.find(text) != std::string::npos;
    }

    void signal(int number) { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // The exit code (128 + signal for a child killed by a signal), or
    // nothing when it did not end in time.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= end)
                return std::nullopt;
            // The child's end is not announced: look again shortly, sooner
            // when it writes.
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, std::chrono::milliseconds(20));
        }
        // What it wrote last; a program it started may hold the pipe open.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return ended_; });
        return status_;
    }

    std::string output() const
    {
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    // The child's output is read as it comes, so that a child that writes
    // much is never held in a write to a full pipe while the test waits.
    void read()
    {
        char buffer[4096];
        while (!stopReading_) {
            pollfd ready = { out_, POLLIN, 0 };
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            output_.append(buffer, static_cast<std::size_t>(n));
            arrived_.notify_all();
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
    std::atomic<bool> stopReading_ { false };
    mutable std::mutex mutex_; // guards output_ and ended_
    std::condition_variable arrived_;
    std::string output_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace qvhost::test
