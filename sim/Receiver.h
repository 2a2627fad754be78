#pragma once
// One emulated receiver stick behind its device node: the driver's state, the
// air it hears and the faults a test injected. The emulator's OS port calls
// the driver side; tests read and change the state.

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/Mutex.h"
#include "sim/Air.h"
#include "sim/ReceiverState.h"

namespace ite::sim {

class Receiver {
public:
    // Without an air the receiver hears nothing.
    Receiver(uint16_t id, std::shared_ptr<Air> air = nullptr);

    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    uint16_t id() const { return id_; }
    // The device node's name in "/dev": "usb-it930x<id>".
    std::string nodeName() const;

    // Test side.
    ReceiverState state() const;
    void edit(const std::function<void(ReceiverState&)>& change);
    void setFaults(const Faults& faults);
    std::shared_ptr<Air> air() const;
    void setAir(std::shared_ptr<Air> air);
    bool plugged() const;

    // Driver side: 0 or a byte count, or −errno, as the kernel's calls.
    int open(int flags);
    int ioctl(unsigned long request, void* record);
    ssize_t read(void* buffer, std::size_t count);
    void close();
    // The stick is pulled out: every later call on an open descriptor fails
    // with ENODEV.
    void unplug();
    bool givesDescriptorZero() const;

private:
    // Waits out a readBlock fault; false when it held for its whole time.
    bool waitWhileBlocked();
    // Under mutex_: starts, switches or drops the stream after a request.
    void updateStream(bool wasCapturing, Tuning before) REQUIRES(mutex_);

    const uint16_t id_;
    // Serialises reads so one reader at a time asks the stream source;
    // taken before mutex_ and held while the source delivers.
    Mutex readMutex_ ACQUIRED_BEFORE(mutex_);
    // Guards state_, air_, stream_ and plugged_.
    mutable Mutex mutex_;
    ReceiverState state_ GUARDED_BY(mutex_);
    std::shared_ptr<Air> air_ GUARDED_BY(mutex_);
    // Shared so that a read in progress keeps its source while capture stops.
    std::shared_ptr<StreamSource> stream_ GUARDED_BY(mutex_);
    bool plugged_ GUARDED_BY(mutex_) = true;
};

} // namespace ite::sim
