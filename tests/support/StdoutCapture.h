#pragma once
// Collects what the process writes to standard output while it lives, from
// every thread, so that a test can wait for a line that a background thread
// prints. Standard output is restored on destruction.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ite::test {

class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        readEnd_ = fds[0];
        collector_ = std::thread([this] { collect(); });
    }
    ~StdoutCapture() { stop(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far.
    std::string text()
    {
        std::fflush(stdout);
        // Lets the collector catch up with what the flush just wrote.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Waits up to timeout (real time) until the text contains needle.
    bool waitFor(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto giveUp = std::chrono::steady_clock::now() + timeout;
        while (text().find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
        }
        return true;
    }
    // How often needle occurs in the text.
    std::size_t count(const std::string& needle)
    {
        const std::string all = text();
        std::size_t n = 0;
        for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size()))
            ++n;
        return n;
    }
    // Restores standard output; the text stays readable.
    void stop()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
        collector_.join();
        ::close(readEnd_);
    }

private:
    void collect()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(mutex_);
            text_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int saved_ = -1;
    int readEnd_ = -1;
    std::thread collector_;
    // Guards text_: the collector appends, the test reads.
    std::mutex mutex_;
    std::string text_;
};

} // namespace ite::test
