#pragma once
// One open receiver chip: its device handle, the chip mutex that serialises
// requests to it, and the capture stream while capture runs.

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/DtvResult.h"
#include "platform/Mutex.h"

struct DtvStatistic;

namespace ite {

class DevStream;
struct IteDriverInfo;

class It930x {
public:
    // Opens "/dev/usb-it930x<low 8 bits of rxID>"; throws DtvException
    // "DTV_DeviceOpen" with the receiver id as code and the open's errno.
    explicit It930x(uint16_t rxID);
    // Stops capture and closes the device.
    ~It930x();

    It930x(const It930x&) = delete;
    It930x& operator=(const It930x&) = delete;

    // Fills the driver texts; left zeroed (with a printed line) on failure.
    void info(IteDriverInfo& out);
    // Tunes, checks lock and starts capture; true when locked and capturing.
    // Failures are printed, never thrown.
    bool lockFrequency(unsigned int frequencyKHz, unsigned int bandwidthKHz);
    // The last lockFrequency failed on a device error rather than finding
    // no signal to lock on.
    bool lockFailed() const { return lockFailed_.load(); }
    void unlockFrequency();
    // Safe without the chip mutex: the reader thread asks before each read.
    bool isCapturing() const { return capturing_.load(); }

    // For the owner's own requests: statistics and RC sends take the chip
    // mutex around one call; the transport-stream read uses the handle alone.
    // Each gives the device API's result with the failed call's errno.
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }
    int handle() const { return handle_; }
    uint16_t rxID() const { return rxID_; }

    DtvResult statistic(DtvStatistic& out) REQUIRES(mutex_);
    DtvResult sendRc(const unsigned char* data, unsigned int length) REQUIRES(mutex_);
    DtvResult isLocked(int& locked) REQUIRES(mutex_);
    // At most size bytes of the transport stream into buffer: the byte count,
    // 0 when nothing came within the read's wait, or negative with the errno.
    DtvCount read(void* buffer, int size) const;

private:
    void startCapture() REQUIRES(mutex_);
    void stopCapture() REQUIRES(mutex_);

    // Guards every request on the handle and the capture stream. Innermost:
    // held for one chip operation only.
    mutable Mutex mutex_;
    // Set once by the constructor; the reader thread reads with it alone.
    int handle_ = -1;
    uint16_t rxID_;
    std::unique_ptr<DevStream> devStream_ GUARDED_BY(mutex_);
    // Mirrors devStream_ != nullptr for readers that do not hold the mutex:
    // set after capture started, cleared before it stops.
    std::atomic<bool> capturing_ { false };
    bool open_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> lockFailed_ { false };
};

} // namespace ite
