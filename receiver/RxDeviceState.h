#pragma once
// What a receiver's parts (the search, the return-channel exchange, the
// watchdog) share of the device's own state, handed to each part: the chip
// under its life mutex, the driver texts, the transmitter served and its
// channel, and the device faults met. The receiver owns it and acts on it
// too; the parts need no access to the receiver's insides beyond it.

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/IteDriverInfo.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/SharedMutex.h"
#include "receiver/RxCameraBinding.h"
#include "ts/DevReader.h"

namespace ite {

class It930x;
struct DtvResult;
class TxDevice;

struct RxDeviceState {
    // Statistics whose request itself fails this many times in a row say
    // that the device handle is gone (a failure with ENODEV says so at
    // once).
    static constexpr unsigned int kLostAfterFailures = 3;
    // The channel field while no transmitter was found.
    static constexpr uint8_t kNoChannel = 16;

    explicit RxDeviceState(DevReader& deviceReader);
    ~RxDeviceState();

    RxDeviceState(const RxDeviceState&) = delete;
    RxDeviceState& operator=(const RxDeviceState&) = delete;

    It930x* chipLocked() const REQUIRES_SHARED(chipLifeMutex) { return chip.get(); }
    // Counts a failed statistics request towards deviceLost().
    void noteStatisticsFailure(const DtvResult& result);
    bool deviceLost() const { return statisticsFailures.load() >= kLostAfterFailures; }
    // A device error was met since the watchdog last recovered from one: a
    // failed tuning or send, a failed stream read, or a lost device. A search
    // or start-up exchange that meets one ends at once, since every later
    // step would fail the same way.
    bool deviceFaulted() const { return deviceFault.load() || deviceLost() || reader.deviceBuffer().readError() != 0; }
    void noteDeviceFault() { deviceFault.store(true); }
    void clearDeviceFault() { deviceFault.store(false); }
    // After the device was dropped: its failures are behind it.
    void resetDeviceFaults()
    {
        statisticsFailures.store(0);
        deviceFault.store(false);
    }
    // A channel test heard a transmitter on channel.
    void noteChannel(uint8_t found) { channel.store(found); }
    // The transmitter now served, and (once the reader streams from it) that
    // the receiver has a camera.
    void serve(std::shared_ptr<TxDevice> tx) { transmitter.store(std::move(tx)); }
    void noteStreaming() { hasCamera.store(true); }

    // The device reader; lives as long as the receiver.
    DevReader& reader;
    // Guards replacing chip and rxInfo against their use on host threads.
    // Taken after the receiver mutex and the transmitter's command mutex,
    // before the send-sequence and chip mutexes.
    mutable SharedMutex chipLifeMutex ACQUIRED_AFTER(RxCameraBinding::mutex_);
    // Replaced only by the receiver's open() and close(), on the watchdog
    // thread (or in the destructor), each under chipLifeMutex held
    // exclusively; host threads that use the chip (a send, a shutdown) hold
    // it shared meanwhile.
    std::unique_ptr<It930x> chip GUARDED_BY(chipLifeMutex);
    IteDriverInfo rxInfo GUARDED_BY(chipLifeMutex) {};
    // Stored by the search, released by shutdown(); readers take copies.
    AtomicSharedPtr<TxDevice> transmitter;
    std::atomic<uint8_t> channel { kNoChannel };
    std::atomic<bool> hasCamera { false };
    // Statistics requests failed in a row; any thread that reads statistics
    // counts.
    std::atomic<unsigned int> statisticsFailures { 0 };
    // Set by any thread that meets a device error; the watchdog clears it
    // when it drops the device.
    std::atomic<bool> deviceFault { false };
};

} // namespace ite
