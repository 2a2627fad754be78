/*
 * Answers open, ioctl, read and close for one emulated device from its state, its injected faults
 * and the air, reporting errors as negative errno values. ioctl() and edit() note the capture flag
 * and tuning, let the state change, then call updateStream(), which opens, replaces or drops the
 * stream that read() draws from. mutex_ guards this state; readMutex_ admits one read at a time
 * and is taken before mutex_.
 */
#include "sim/Receiver.h"

#include <algorithm>
#include <cerrno>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "sim/DriverRequests.h"
#include "sim/RequestServer.h"
#include "sim/StaticAir.h"

namespace ite::sim {

namespace {

// How often a blocked read looks whether its fault was cleared.
constexpr std::chrono::milliseconds kBlockCheckPeriod { 10 };

// Replaces a null air with an empty StaticAir, so air_ can be used without a check.
std::shared_ptr<Air> orEmpty(std::shared_ptr<Air> air)
{
    return air ? std::move(air) : std::make_shared<StaticAir>();
}

} // namespace

Receiver::Receiver(uint16_t id, std::shared_ptr<Air> air)
    : id_(id)
    , air_(orEmpty(std::move(air)))
{
}

std::string Receiver::nodeName() const
{
    return "usb-it930x" + std::to_string(id_);
}

ReceiverState Receiver::state() const
{
    MutexLocker lock(mutex_);
    return state_;
}

void Receiver::edit(const std::function<void(ReceiverState&)>& change)
{
    MutexLocker lock(mutex_);
    const bool wasCapturing = state_.capturing;
    const Tuning before = state_.tuning;
    // Runs with mutex_ held and edits the state in place, hence the copies taken before it.
    change(state_);
    updateStream(wasCapturing, before);
}

void Receiver::setFaults(const Faults& faults)
{
    edit([&](ReceiverState& state) { state.faults = faults; });
}

std::shared_ptr<Air> Receiver::air() const
{
    MutexLocker lock(mutex_);
    return air_;
}

void Receiver::setAir(std::shared_ptr<Air> air)
{
    MutexLocker lock(mutex_);
    // A stream already open stays on the old air until capture restarts or the tuning changes.
    air_ = orEmpty(std::move(air));
}

bool Receiver::plugged() const
{
    MutexLocker lock(mutex_);
    return plugged_;
}

bool Receiver::givesDescriptorZero() const
{
    MutexLocker lock(mutex_);
    return state_.faults.openGivesDescriptorZero;
}

int Receiver::open(int flags)
{
    MutexLocker lock(mutex_);
    if (!plugged_)
        return -ENOENT;
    if (state_.faults.openError != 0)
        return -state_.faults.openError;
    keepLast(state_.events, Event { Event::Kind::Open, 0, {}, flags }, ReceiverState::kMaxEvents);
    return 0;
}

void Receiver::close()
{
    MutexLocker lock(mutex_);
    keepLast(state_.events, Event { Event::Kind::Close, 0, {}, 0 }, ReceiverState::kMaxEvents);
}

void Receiver::unplug()
{
    MutexLocker lock(mutex_);
    plugged_ = false;
    state_.capturing = false;
    // A read in progress holds its own reference to the stream and can still finish.
    stream_.reset();
}

int Receiver::ioctl(unsigned long request, void* record)
{
    MutexLocker lock(mutex_);
    if (!plugged_)
        return -ENODEV;
    const RequestInfo* info = findRequest(request);
    auto* bytes = static_cast<uint8_t*>(record);
    Event event { Event::Kind::Ioctl, request, {}, 0 };
    // Copied before the request is served, so the event shows what the caller passed in and not
    // the reply.
    if (info && bytes)
        event.record.assign(bytes, bytes + info->size);
    // Unknown requests and null records are logged as well, with an empty record.
    keepLast(state_.events, std::move(event), ReceiverState::kMaxEvents);
    if (!info)
        return -ENOTTY;
    if (!bytes)
        return -EFAULT;

    const auto& errors = state_.faults.ioctlErrors;
    // An error set for this very request wins over one set for every request.
    for (const unsigned long key : { request, kEveryRequest }) {
        if (const auto it = errors.find(key); it != errors.end())
            return -it->second;
    }

    // With served at 2, two matching requests pass and count it down to 0; the third and later
    // ones fail.
    if (auto& countdown = state_.faults.failAfter; countdown && countdown->request == request) {
        if (countdown->served == 0)
            return -countdown->error;
        --countdown->served;
    }

    const bool wasCapturing = state_.capturing;
    const Tuning before = state_.tuning;
    const int result = RequestServer(state_, *air_, id_).serve(*info, RecordView(bytes, info->size));
    updateStream(wasCapturing, before);
    return result;
}

// True lets the read go on; false means the block ran its full time and the read returns 0. The
// fault is looked up afresh each round but timed from the start of the read: a 25 ms block sleeps
// about 10, 10 and 5 ms.
bool Receiver::waitWhileBlocked()
{
    Clock& clock = Clock::get();
    const auto start = clock.steadyNow();
    for (;;) {
        std::optional<std::chrono::milliseconds> block;
        {
            MutexLocker lock(mutex_);
            // A stick pulled out fails the read at once.
            if (!plugged_)
                return true;
            block = state_.faults.readBlock;
        }
        if (!block)
            return true;
        const auto now = clock.steadyNow();
        if (now - start >= *block)
            return false;
        // The mutex is not held while waiting, so tests can clear the fault.
        clock.sleepFor(std::min<std::chrono::nanoseconds>(kBlockCheckPeriod, *block - (now - start)));
    }
}

ssize_t Receiver::read(void* buffer, std::size_t count)
{
    MutexLocker readLock(readMutex_);
    if (!waitWhileBlocked())
        return 0;
    std::shared_ptr<StreamSource> stream;
    {
        MutexLocker lock(mutex_);
        if (!plugged_)
            return -ENODEV;
        // Tested before the capture flag, so an injected error shows even on an idle receiver.
        if (state_.faults.readError != 0)
            return -state_.faults.readError;
        if (state_.faults.readLimit)
            count = std::min(count, *state_.faults.readLimit);
        // An idle chip has nothing to hand out.
        if (!state_.capturing)
            return 0;
        // The copy keeps the stream alive if another thread drops or replaces it, and lets the
        // stream be read without mutex_, so other calls need not wait for it.
        stream = stream_;
    }
    if (!stream || count == 0)
        return 0;
    return static_cast<ssize_t>(stream->read(static_cast<uint8_t*>(buffer), count));
}

void Receiver::updateStream(bool wasCapturing, Tuning before)
{
    if (!state_.capturing) {
        stream_.reset();
        return;
    }
    // Setting the same frequency and bandwidth again keeps the running stream; a change of either,
    // or a new start of capture, listens afresh.
    const bool retuned
        = before.frequencyKHz != state_.tuning.frequencyKHz || before.bandwidthKHz != state_.tuning.bandwidthKHz;
    if (!wasCapturing || retuned)
        stream_ = air_->listen(state_.tuning.frequencyKHz, state_.tuning.bandwidthKHz);
}

} // namespace ite::sim
