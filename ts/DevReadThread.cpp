#include "ts/DevReadThread.h"

#include <chrono>

#include "platform/Clock.h"
#include "ts/DevReader.h"

namespace ite {

namespace {

thread_local DevReadThread* currentThread = nullptr;

} // namespace

DevReadThread* DevReadThread::current()
{
    return currentThread;
}

void DevReadThread::operator()()
{
    currentThread = this;
    reader_->registerThread(this);
    // A misaligned stream makes the first step fail, which ends the thread.
    DeviceBuffer& buffer = reader_->deviceBuffer();
    if (!buffer.aligned())
        buffer.sync();

    if (timeLimitMs_ == 0)
        readUntilStopped();
    else
        readUntil(timeLimitMs_);
    // A chunk left unfinished by a stop.
    reader_->finishChunk();
    reader_->registerThread(nullptr);
    currentThread = nullptr;
}

void DevReadThread::readUntilStopped()
{
    while (!stopRequested() && reader_->readStep(false)) { }
}

// The limit is tested between steps, so a blocking device read delays the end.
void DevReadThread::readUntil(uint64_t limitMs)
{
    const auto start = Clock::get().systemNow();
    for (;;) {
        if (stopRequested())
            return;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::get().systemNow() - start);
        if (elapsed.count() >= 0 && static_cast<uint64_t>(elapsed.count()) >= limitMs)
            return;
        if (!reader_->readStep(true))
            return;
    }
}

} // namespace ite
