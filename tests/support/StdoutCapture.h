#pragma once
// Collects what the process writes to standard output while it lives, from
// every thread, so that a test can wait for a line that a background thread
// prints. Standard output is restored on destruction.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/Eventually.h"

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

    // Everything written so far: what was flushed before the call, from any
    // thread, is in it.
    std::string text()
    {
        std::fflush(stdout);
        if (saved_ < 0) {
            std::lock_guard lock(mutex_);
            return text_;
        }
        // A mark written behind the flushed bytes comes out of the pipe after
        // them: once the collector has taken it out, they are in the text.
        // One write of a few bytes into a pipe is never split by another
        // thread's; the marks go in the order of their numbers.
        unsigned long ticket = 0;
        {
            std::lock_guard order(markOrder_);
            ticket = ++marksWritten_;
            const std::string mark = kMark + std::to_string(ticket) + kMarkEnd;
            if (::write(STDOUT_FILENO, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
                ticket = 0;
        }
        std::unique_lock lock(mutex_);
        marked_.wait(lock, [&] { return marksRead_ >= ticket || collectorDone_; });
        return text_;
    }
    // Waits up to timeout (real time) until the text contains needle.
    bool waitFor(const std::string& needle, std::chrono::milliseconds timeout = kEventually)
    {
        return eventually([&] { return text().find(needle) != std::string::npos; }, timeout);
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
    static constexpr char kMark[] = "\x02"
                                    "capture mark ";
    static constexpr char kMarkEnd = '\x03';

    void collect()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                collectorDone_ = true;
                marked_.notify_all();
                return;
            }
            text_.append(buffer, static_cast<std::size_t>(n));
            takeMarks();
        }
    }
    // Takes the whole marks out of the text; a read may have ended inside one.
    void takeMarks()
    {
        const std::size_t markSize = sizeof kMark - 1;
        std::size_t at = text_.find(kMark, markSearch_);
        for (; at != std::string::npos; at = text_.find(kMark, at)) {
            const std::size_t end = text_.find(kMarkEnd, at + markSize);
            if (end == std::string::npos)
                break;
            marksRead_ = std::max(marksRead_, std::stoul(text_.substr(at + markSize, end - at - markSize)));
            text_.erase(at, end + 1 - at);
        }
        // The next search starts at a mark not yet whole, or where the end of
        // the text may hold the start of one.
        markSearch_ = at != std::string::npos ? at : text_.size() - std::min(text_.size(), markSize - 1);
        marked_.notify_all();
    }

    int saved_ = -1;
    int readEnd_ = -1;
    std::thread collector_;
    // Guards marksWritten_ and the order of the marks in the pipe.
    std::mutex markOrder_;
    unsigned long marksWritten_ = 0;
    // Guards text_ and what the collector found: it appends, the test reads.
    std::mutex mutex_;
    std::condition_variable marked_;
    std::string text_;
    unsigned long marksRead_ = 0;
    // Where the next mark may start: the text before it holds none.
    std::size_t markSearch_ = 0;
    bool collectorDone_ = false;
};

} // namespace ite::test
