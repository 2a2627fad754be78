#include "tools/it930x-tool/RcDrain.h"

#include <chrono>

#include "platform/Clock.h"
#include "receiver/RxDevice.h"

namespace ite::tool {

namespace {

// Between two looks at the queue; well below the time a reply takes.
constexpr std::chrono::milliseconds kPause { 10 };

} // namespace

RcDrain::RcDrain(RxDevice& device)
    : device_(device)
    , thread_([this] { run(); })
{
}

RcDrain::~RcDrain()
{
    stop_.store(true);
    thread_.join();
}

void RcDrain::run()
{
    while (!stop_.load()) {
        device_.processRcQueue();
        Clock::get().sleepFor(kPause);
    }
}

} // namespace ite::tool
