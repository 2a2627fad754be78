#include "host/base/StopSignal.h"

#include <atomic>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace qvhost {

namespace {

std::atomic<int> signalsSeen { 0 };
std::atomic<bool> stopAsked { false };
// Written by the handler so that a sleeping waitFor wakes at once.
int wakePipe[2] = { -1, -1 };

void onSignal(int number)
{
    if (signalsSeen.fetch_add(1) >= 1) {
        static const char line[] = "qvhost: second interrupt, stopping at once\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, sizeof line - 1);
        // Ended by the signal itself, as a program without a handler would
        // be: the shell reports 128 + its number (130 for Ctrl-C), and
        // nothing of the process runs any more.
        ::signal(number, SIG_DFL);
        ::raise(number);
        ::_exit(128 + number);
    }
    stopAsked.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
}

} // namespace

void StopSignal::install()
{
    if (wakePipe[0] < 0 && ::pipe(wakePipe) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopSignal::requested()
{
    return stopAsked.load();
}

void StopSignal::request()
{
    stopAsked.store(true);
}

bool StopSignal::waitFor(std::chrono::milliseconds duration)
{
    if (stopAsked.load())
        return true;
    if (wakePipe[0] < 0) {
        ::usleep(static_cast<useconds_t>(duration.count() * 1000));
        return stopAsked.load();
    }
    pollfd wake = { wakePipe[0], POLLIN, 0 };
    ::poll(&wake, 1, static_cast<int>(duration.count()));
    return stopAsked.load();
}

} // namespace qvhost
