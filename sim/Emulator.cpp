#include "sim/Emulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "sim/StaticAir.h"
#include "sim/Track.h"
#include "sim/Transmitter.h"
#include "sim/TransmitterRc.h"

namespace ite::sim {

namespace {

constexpr const char* kDeviceDirectory = "/dev";
constexpr const char* kNodePrefix = "/dev/";

// The system calls' convention: −1 with errno for a negative result.
template <typename T> T systemResult(T result)
{
    if (result >= 0)
        return result;
    errno = static_cast<int>(-result);
    return -1;
}

// The receiver's own broadcasts; none when it has none.
std::shared_ptr<StaticAir> ownAir(const Scenario::ReceiverEntry& entry)
{
    if (entry.broadcasts.empty())
        return nullptr;
    auto air = std::make_shared<StaticAir>();
    for (const auto& broadcast : entry.broadcasts) {
        StaticAir::SourceFactory source;
        if (!broadcast.file.empty())
            source = StaticAir::file(broadcast.file, broadcast.loop);
        air->put(broadcast.frequencyKHz, { broadcast.signal, broadcast.bandwidthKHz, std::move(source) });
    }
    return air;
}

std::shared_ptr<Transmitter> transmitterOf(const Scenario::TransmitterSpec& entry)
{
    auto transmitter = std::make_shared<Transmitter>(entry.id, entry.channel);
    for (const auto& [rxId, link] : entry.links)
        transmitter->setLink(rxId, link);
    transmitter->setOtherReceivers(entry.others);
    std::vector<TsMuxer::Elementary> video;
    for (const auto& source : entry.video)
        video.push_back({ source.pid, Track::load(source.file, source.pid) });
    transmitter->setVideo(std::move(video));
    transmitter->setReplay(entry.replay, entry.replayLoop);
    transmitter->setRcPeriod(entry.rcPeriod);
    transmitter->setEngine(std::make_shared<TransmitterRc>(entry.id, entry.account));
    transmitter->setFaults(entry.faults);
    return transmitter;
}

void writeReportAtExit()
{
    const char* path = std::getenv(Emulator::kReportVariable);
    if (path && *path && !Emulator::instance().writeReport(path))
        std::fprintf(stderr, "it930x sim: cannot write the report %s\n", path);
}

} // namespace

Emulator& Emulator::instance()
{
    static Emulator* const emulator = [] {
        auto* created = new Emulator;
        created->loadScenarioFromEnvironment();
        const char* report = std::getenv(kReportVariable);
        if (report && *report)
            std::atexit(writeReportAtExit);
        return created;
    }();
    return *emulator;
}

bool Emulator::writeReport(const char* path) const
{
    std::FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    for (const uint16_t id : receiverIds())
        if (const auto rx = receiver(id))
            std::fprintf(file, "receiver %u tunings %llu\n", static_cast<unsigned>(id),
                static_cast<unsigned long long>(rx->state().tunings));
    for (const auto& transmitter : airspace()->transmitters()) {
        std::string text;
        if (const auto rc = std::dynamic_pointer_cast<TransmitterRc>(transmitter->engine())) {
            const TxRC record = rc->record();
            for (const char c : record.system.osd.text.view())
                text += c >= 0x20 && c < 0x7F ? c : '?';
        }
        std::fprintf(file, "transmitter %u channel %d osd-text %s\n", static_cast<unsigned>(transmitter->id()),
            transmitter->channel(), text.c_str());
        for (const auto& [pid, frames] : transmitter->framesSent())
            std::fprintf(file, "transmitter %u pid 0x%x frames %llu\n", static_cast<unsigned>(transmitter->id()),
                static_cast<unsigned>(pid), static_cast<unsigned long long>(frames));
    }
    return std::fclose(file) == 0;
}

std::shared_ptr<Receiver> Emulator::addReceiver(uint16_t id, std::shared_ptr<Air> air)
{
    auto receiver = std::make_shared<Receiver>(id, std::move(air));
    std::shared_ptr<Receiver> previous;
    {
        MutexLocker lock(mutex_);
        auto& slot = receivers_[id];
        previous = std::move(slot);
        slot = receiver;
    }
    if (previous)
        previous->unplug();
    return receiver;
}

void Emulator::removeReceiver(uint16_t id)
{
    std::shared_ptr<Receiver> removed;
    {
        MutexLocker lock(mutex_);
        const auto it = receivers_.find(id);
        if (it == receivers_.end())
            return;
        removed = std::move(it->second);
        receivers_.erase(it);
    }
    removed->unplug();
}

std::shared_ptr<Receiver> Emulator::receiver(uint16_t id) const
{
    MutexLocker lock(mutex_);
    const auto it = receivers_.find(id);
    return it == receivers_.end() ? nullptr : it->second;
}

std::vector<uint16_t> Emulator::receiverIds() const
{
    MutexLocker lock(mutex_);
    std::vector<uint16_t> ids;
    for (const auto& [id, receiver] : receivers_)
        ids.push_back(id);
    return ids;
}

std::shared_ptr<Airspace> Emulator::airspace() const
{
    MutexLocker lock(mutex_);
    return airspace_;
}

void Emulator::reset()
{
    std::map<uint16_t, std::shared_ptr<Receiver>> removed;
    {
        MutexLocker lock(mutex_);
        removed.swap(receivers_);
        descriptors_.clear();
        extraEntries_.clear();
        airspace_ = std::make_shared<Airspace>();
        receiverEntries_.clear();
    }
    schedule_.reset({}, {});
    for (const auto& [id, receiver] : removed)
        receiver->unplug();
    opens_ = 0;
    closes_ = 0;
    ioctls_ = 0;
    reads_ = 0;
}

void Emulator::apply(const Scenario& scenario)
{
    reset();
    auto airspace = std::make_shared<Airspace>();
    airspace->setPacing(scenario.pacing);
    airspace->setOverlap(scenario.overlap);
    for (const auto& entry : scenario.transmitters)
        airspace->add(transmitterOf(entry));
    {
        MutexLocker lock(mutex_);
        airspace_ = airspace;
        receiverEntries_ = scenario.receivers;
    }
    for (const auto& entry : scenario.receivers)
        addReceiver(entry.id, airspace->airFor(entry.id, ownAir(entry)));
    schedule_.reset(scenario.events, Clock::get().steadyNow());
}

void Emulator::runDueEvents()
{
    MutexLocker lock(eventMutex_);
    for (const ScenarioEvent& event : schedule_.takeDue(Clock::get().steadyNow()))
        perform(event);
}

void Emulator::plug(uint16_t id)
{
    if (receiver(id))
        return;
    std::shared_ptr<Airspace> airspace;
    Scenario::ReceiverEntry wanted { id, {} };
    {
        MutexLocker lock(mutex_);
        airspace = airspace_;
        for (const auto& entry : receiverEntries_)
            if (entry.id == id)
                wanted = entry;
    }
    addReceiver(id, airspace->airFor(id, ownAir(wanted)));
}

void Emulator::perform(const ScenarioEvent& event)
{
    using Action = ScenarioEvent::Action;
    switch (event.action) {
    case Action::Unplug:
        return removeReceiver(event.target);
    case Action::Plug:
        return plug(event.target);
    case Action::ReadError:
        if (const auto rx = receiver(event.target))
            rx->edit([&](ReceiverState& state) { state.faults.readError = event.value; });
        return;
    default:
        break;
    }
    const auto transmitter = airspace()->transmitter(event.target);
    if (!transmitter)
        return;
    switch (event.action) {
    case Action::Fade: {
        std::vector<uint16_t> receivers;
        if (event.receiver) {
            receivers.push_back(*event.receiver);
        } else {
            receivers = receiverIds();
            MutexLocker lock(mutex_);
            for (const auto& entry : receiverEntries_)
                if (std::find(receivers.begin(), receivers.end(), entry.id) == receivers.end())
                    receivers.push_back(entry.id);
        }
        for (const uint16_t rxId : receivers)
            transmitter->fade(rxId, static_cast<uint8_t>(event.value), event.over);
        break;
    }
    case Action::Move:
        transmitter->setChannel(event.value);
        break;
    case Action::Reboot:
        if (event.value == 1)
            if (const auto rc = std::dynamic_pointer_cast<TransmitterRc>(transmitter->engine()))
                rc->restoreDefaults();
        transmitter->reboot();
        break;
    case Action::Fault: {
        TransmitterFaults faults = transmitter->faults();
        event.fault.apply(faults, event.on);
        transmitter->setFaults(faults);
        break;
    }
    default:
        break;
    }
}

void Emulator::loadScenarioFromEnvironment()
{
    const char* path = std::getenv(kScenarioVariable);
    if (!path || !*path) {
        apply(Scenario::builtIn());
        return;
    }
    const Scenario scenario = Scenario::load(path);
    for (const auto& error : scenario.errors)
        std::fprintf(stderr, "it930x sim: scenario %s: %s\n", path, error.c_str());
    apply(scenario);
}

Emulator::CallCounts Emulator::calls() const
{
    return { opens_.load(), closes_.load(), ioctls_.load(), reads_.load() };
}

int Emulator::open(const char* path, int flags)
{
    runDueEvents();
    ++opens_;
    std::shared_ptr<Receiver> receiver;
    {
        MutexLocker lock(mutex_);
        const std::size_t prefix = std::strlen(kNodePrefix);
        if (std::strncmp(path, kNodePrefix, prefix) == 0) {
            for (const auto& [id, candidate] : receivers_) {
                if (candidate->nodeName() == path + prefix)
                    receiver = candidate;
            }
        }
    }
    if (!receiver)
        return systemResult(-ENOENT);
    if (const int result = receiver->open(flags); result < 0)
        return systemResult(result);

    MutexLocker lock(mutex_);
    const int fd = receiver->givesDescriptorZero() ? 0 : nextFd_++;
    descriptors_[fd] = receiver;
    return fd;
}

int Emulator::close(int fd)
{
    runDueEvents();
    ++closes_;
    std::shared_ptr<Receiver> receiver;
    {
        MutexLocker lock(mutex_);
        const auto it = descriptors_.find(fd);
        if (it == descriptors_.end())
            return systemResult(-EBADF);
        receiver = std::move(it->second);
        descriptors_.erase(it);
    }
    receiver->close();
    return 0;
}

int Emulator::ioctl(int fd, unsigned long request, void* arg)
{
    runDueEvents();
    ++ioctls_;
    const auto receiver = byDescriptor(fd);
    return systemResult(receiver ? receiver->ioctl(request, arg) : -EBADF);
}

ssize_t Emulator::read(int fd, void* buffer, std::size_t count)
{
    runDueEvents();
    ++reads_;
    const auto receiver = byDescriptor(fd);
    return systemResult(receiver ? receiver->read(buffer, count) : ssize_t { -EBADF });
}

std::vector<std::string> Emulator::listDirectory(const char* path)
{
    runDueEvents();
    const std::string directory(path);
    if (directory != kDeviceDirectory && directory != std::string(kDeviceDirectory) + "/")
        return {};
    // A real "/dev" has more than receivers in it.
    std::vector<std::string> names = { ".", "..", "null" };
    MutexLocker lock(mutex_);
    for (const auto& [id, receiver] : receivers_)
        names.push_back(receiver->nodeName());
    names.insert(names.end(), extraEntries_.begin(), extraEntries_.end());
    return names;
}

void Emulator::addDirectoryEntry(std::string name)
{
    MutexLocker lock(mutex_);
    extraEntries_.push_back(std::move(name));
}

std::shared_ptr<Receiver> Emulator::byDescriptor(int fd) const
{
    MutexLocker lock(mutex_);
    const auto it = descriptors_.find(fd);
    return it == descriptors_.end() ? nullptr : it->second;
}

} // namespace ite::sim
