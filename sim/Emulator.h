#pragma once
// The emulated hardware of one process: the receivers plugged in, the open
// descriptors, and the OS port's calls served over them. Tests drive it
// through instance(); the sim library's OS port forwards every call here.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "sim/Airspace.h"
#include "sim/EventSchedule.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

namespace ite::sim {

class Emulator {
public:
    // Names the scenario file loaded when the emulator first comes up.
    static constexpr const char* kScenarioVariable = "IT930X_SIM_SCENARIO";
    // Names a file that receives, at the process's exit, what the emulated
    // receivers were asked and where the transmitters stand: one line
    // "receiver <id> tunings <n>" per receiver, then one line
    // "transmitter <id> channel <n> osd-text <text>" per transmitter (the
    // device display's text, bytes outside printable ASCII as '?'). A
    // process that loads the sim library, such as a host, shows its searches
    // this way without any hook in the plug-in.
    static constexpr const char* kReportVariable = "IT930X_SIM_REPORT";

    // Created on first use with the scenario of kScenarioVariable (or the
    // built-in one), and never destroyed, so that devices closed during the
    // process's exit still find it.
    static Emulator& instance();

    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Plugs a receiver in (one with the same id is unplugged first).
    std::shared_ptr<Receiver> addReceiver(uint16_t id, std::shared_ptr<Air> air = nullptr);
    // Unplugs it: its node disappears and its open descriptors fail.
    void removeReceiver(uint16_t id);
    std::shared_ptr<Receiver> receiver(uint16_t id) const;
    std::vector<uint16_t> receiverIds() const;
    // One more name that listing "/dev" yields after the receivers' nodes,
    // with no device behind it (until reset).
    void addDirectoryEntry(std::string name);

    // The transmitters' air of the last scenario applied; receivers plugged
    // in by tests may share it through Airspace::airFor.
    std::shared_ptr<Airspace> airspace() const;

    // Unplugs every receiver, forgets every descriptor, the call counts and
    // the pending events, and clears the air.
    void reset();
    // reset(), then the scenario's transmitters and receivers, each receiver
    // on the shared air with broadcasts of its own; its events count from
    // now on the process clock.
    void apply(const Scenario& scenario);
    // Carries out the scenario's events that are due; every call of the OS
    // port does this first.
    void runDueEvents();
    // apply() of the file kScenarioVariable names, or of the built-in
    // scenario; errors in the file go to standard error.
    void loadScenarioFromEnvironment();

    // How many calls reached the OS port, whether they succeeded or not.
    struct CallCounts {
        uint64_t open = 0;
        uint64_t close = 0;
        uint64_t ioctl = 0;
        uint64_t read = 0;
    };
    CallCounts calls() const;
    // Writes the report of kReportVariable's format to path, with a line
    // "transmitter <id> pid <pid> frames <n>" per video PID of each
    // transmitter after its own line; false when the file cannot be written.
    bool writeReport(const char* path) const;

    // The OS port, with the system calls' contracts: −1 and errno on failure.
    int open(const char* path, int flags);
    int close(int fd);
    int ioctl(int fd, unsigned long request, void* arg);
    ssize_t read(int fd, void* buffer, std::size_t count);
    // "/dev" lists the receivers' nodes among a few others; every other
    // directory is empty.
    std::vector<std::string> listDirectory(const char* path);

private:
    Emulator() = default;

    std::shared_ptr<Receiver> byDescriptor(int fd) const;
    void perform(const ScenarioEvent& event);
    // A scenario receiver plugged in (again), on the shared air with its own
    // broadcasts.
    void plug(uint16_t id);

    // Serialises the carrying out of events, so that they happen in their
    // order whichever thread finds them due; taken before mutex_.
    std::mutex eventMutex_;
    EventSchedule schedule_;
    // Guards receivers_, descriptors_, extraEntries_, nextFd_, airspace_ and
    // receiverEntries_. Never held while a receiver serves a call (receivers
    // have their own mutex).
    mutable std::mutex mutex_;
    std::vector<Scenario::ReceiverEntry> receiverEntries_;
    std::shared_ptr<Airspace> airspace_ = std::make_shared<Airspace>();
    std::map<uint16_t, std::shared_ptr<Receiver>> receivers_;
    std::map<int, std::shared_ptr<Receiver>> descriptors_;
    std::vector<std::string> extraEntries_;
    // Descriptors are not reused, so a call on a closed one fails.
    int nextFd_ = 3;

    std::atomic<uint64_t> opens_ { 0 };
    std::atomic<uint64_t> closes_ { 0 };
    std::atomic<uint64_t> ioctls_ { 0 };
    std::atomic<uint64_t> reads_ { 0 };
};

} // namespace ite::sim
