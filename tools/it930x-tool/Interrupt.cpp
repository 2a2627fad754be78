#include "tools/it930x-tool/Interrupt.h"

#include <atomic>
#include <csignal>

namespace ite::tool {

namespace {

// Set by the signal handler, read by the subcommand's loop.
std::atomic<bool> interrupted { false };
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onSignal(int)
{
    interrupted.store(true);
}

} // namespace

void Interrupt::install()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupt::requested()
{
    return interrupted.load();
}

void Interrupt::reset()
{
    interrupted.store(false);
}

} // namespace ite::tool
