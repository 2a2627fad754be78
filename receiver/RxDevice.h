#pragma once
// One USB receiver: its chip, its device reader, the transmitter it found on
// the air and the last signal statistics, with the parts that act on them:
// the search (RxSearch), the return-channel exchange (RxRcExchange), the
// watchdog loop (RxWatchDog) and the camera binding (RxCameraBinding).
//
// The watchdog is the only thread that opens, tunes and searches; host
// threads reach the receiver through its camera object (statistics, the
// return-channel exchange, shutdown) and through the discovery manager.
//
// Locks, in the only order in which they nest (an arrow: taken under):
//   registry mutex of the discovery manager
//   -> receiver mutex (RxCameraBinding::mutex_): held for a whole search (up
//      to about 35 s), by shutdown(), and by a camera object binding itself
//   -> for a moment each, one after the other: a camera object's mutex,
//      the device reader's mutexes (reader -> demux -> buffer pool), the
//      chip life mutex (chipLifeMutex_, shared) -> the chip mutex
//      (It930x::mutex()).
// The return channel's own locks (a transmitter's command, send-sequence
// and response mutexes, the RC mutex of RxRcExchange) are never taken under
// the receiver mutex:
//   a transmitter's command mutex -> RC mutex -> that transmitter's
//   response mutex, or the device reader's mutexes;
//   command mutex -> chip life mutex, shared -> the transmitter's
//   send-sequence mutex -> chip mutex, for each packet of a send;
//   a camera object's mutex -> response mutex (reading the geometry).
// A transmitter's response mutex is never held while sending. The chip mutex
// and the mutexes of the hint and lock tables are innermost, held for one
// operation each. The analysis checks the order where one function takes
// two of these locks and both are declared in this layer or above it
// (ACQUIRED_AFTER/ACQUIRED_BEFORE); the lower layers' mutexes are private
// to them, so their place is written here only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "driver/IteDriverInfo.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Mutex.h"
#include "platform/SharedMutex.h"
#include "receiver/RxCameraBinding.h"
#include "receiver/RxDeviceState.h"
#include "receiver/RxRcExchange.h"
#include "receiver/RxSearch.h"
#include "receiver/RxWatchDog.h"
#include "sdk/CameraInfo.h"
#include "sdk/StreamRecords.h"
#include "ts/TsPacket.h"

namespace ite {

class BoundCamera;
class DevReader;
struct DtvResult;
class It930x;
class RcCommand;
struct RcPacketBuffer;
class TxDevice;

class RxDevice {
public:
    // The receiver's timing rules, kept together here; the parts use them.

    // How long a channel test listens for return-channel packets.
    static constexpr unsigned int kListenMs = 2000;
    // Pause between two watchdog cycles.
    static constexpr std::chrono::seconds kWatchDogPeriod { 3 };
    // How often a pause or a listening channel test looks at the stop flag.
    static constexpr std::chrono::milliseconds kStopCheckPeriod { 100 };
    // Longest look at the RC queue in one watchdog cycle.
    static constexpr std::chrono::seconds kIdentityCheckLimit { 4 };
    // Pause after a command could not be handed to the device.
    static constexpr std::chrono::milliseconds kSendRetryPause { 250 };
    // Attempts of the commands sent for the camera objects: about 4 s, the
    // time after which an unanswered request frees its slot.
    static constexpr unsigned int kSendAttempts = 16;
    // A streaming receiver whose reader has delivered no byte for this long
    // is given up as after a bad signal. Three watchdog cycles: one slow
    // cycle (an identity check takes up to 4 s) cannot trigger it, and it is
    // far above the longest wait of one device read, so a stream that only
    // pauses is not taken for a stalled one.
    static constexpr std::chrono::seconds kStallLimit { 9 };
    // How often the start-up exchange, and the pause after a search that
    // failed to find a transmitter lost for a weak signal, look at the
    // signal: a transmitter that leaves or comes back is searched for at
    // once, not a cycle later.
    static constexpr std::chrono::milliseconds kSignalCheckPeriod { 500 };
    // A stream that delivered nothing for this long since the watchdog's
    // pause began ends the pause: the next cycle looks at the signal at
    // once. Above the longest wait of one device read.
    static constexpr std::chrono::milliseconds kQuietLimit { 1500 };
    // Statistics whose request itself fails this many times in a row say
    // that the device handle is gone (a failure with ENODEV says so at
    // once): the device is closed and opened again, once a cycle, until its
    // node is back.
    static constexpr unsigned int kLostAfterFailures = RxDeviceState::kLostAfterFailures;
    // Pause between two attempts to open a device that was lost.
    static constexpr std::chrono::seconds kReopenPeriod { 1 };
    // Longest run of the start-up exchange, and the pause between its steps.
    static constexpr std::chrono::nanoseconds kConfigureLimit { 30'000'999'999 };
    static constexpr std::chrono::milliseconds kConfigurePause { 100 };

    // No hardware access: closed, searching nothing, no transmitter.
    explicit RxDevice(unsigned int rxID);
    // Stops and joins the watchdog, then closes the device.
    ~RxDevice();

    RxDevice(const RxDevice&) = delete;
    RxDevice& operator=(const RxDevice&) = delete;

    // Opens the chip and reads the driver texts; false (and no chip) when the
    // device cannot be opened.
    bool open();
    // The errno of the last open that failed on its system call; 0 after a
    // successful open, or one that failed otherwise.
    int openError() const { return openError_.load(); }
    // Stops the reader and closes the chip.
    void close();
    // Lets the transmitter go (scan lock, camera binding, reader, capture)
    // while the device stays open and tuned.
    void shutdown() EXCLUDES(binding_.mutex_);
    // Refreshes quality, strength and presence from the chip.
    void stats();
    // Signal present and strength above the configured minimum.
    bool good() const;

    // The parts. The operations below are theirs, reachable here as well,
    // where the layers above and the tools have always called them.
    RxSearch& search() { return search_; }
    RxRcExchange& rc() { return rc_; }
    RxWatchDog& watchDog() { return watchDog_; }
    RxCameraBinding& binding() { return binding_; }

    // The operations of the parts, on the receiver as well; defined out of
    // line, so that the library exports them as it always did.
    // The watchdog (RxWatchDog).
    void startWatchDog();
    void stopWatchDog();
    void requestStop();
    bool stopRequested() const;
    bool watchDogRunning() const;

    // The search (RxSearch).
    bool testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID);
    bool findBestTx() EXCLUDES(binding_.mutex_);
    bool lockAndStart(int channel, int txID);
    static bool namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID);
    static bool transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID);

    // The return-channel exchange (RxRcExchange).
    bool sendRC(RcCommand* command);
    bool sendRC(RcCommand* command, unsigned int attempts);
    void processRcQueue();
    void updateTxParams();
    bool configureTx();
    void updateOSD();
    bool changeChannel(unsigned int channel);
    bool setEncoderParams(unsigned int encoder, const qvcip::LiveStreamConfig& config);
    bool getEncoderParams(unsigned int encoder, qvcip::LiveStreamConfig& config);
    void resolution(unsigned int encoder, int& width, int& height, float& frameRate);
    static void resolutionPassive(unsigned int encoder, int& width, int& height, float& frameRate);

    // The camera binding (RxCameraBinding): both under mutex(), the
    // receiver mutex.
    Mutex& mutex() RETURN_CAPABILITY(binding_.mutex_) { return binding_.mutex(); }
    BoundCamera* camera() const REQUIRES(binding_.mutex_) { return binding_.camera(); }
    void setCamera(BoundCamera* camera) REQUIRES(binding_.mutex_) { binding_.setCamera(camera); }

    // The camera record of the transmitter served; all zero while none is.
    qvcip::CameraInfo getCameraInfo() const;
    static std::string id2str(unsigned int id);
    // The receiver id of a device node name: the number after the prefix.
    static unsigned int dev2id(const std::string& name);
    static unsigned int str2id(const std::string& text);

    uint16_t rxID() const { return rxID_; }
    bool hasCamera() const { return state_.hasCamera.load(); }
    // Channel index of the last transmitter found; 16 when none was.
    uint8_t channel() const { return state_.channel.load(); }
    uint8_t signalQuality() const { return quality_.load(); }
    uint8_t signalStrength() const { return strength_.load(); }
    bool signalPresent() const { return present_.load(); }
    // A copy: the watchdog reads the texts again when it reopens the device.
    IteDriverInfo rxInfo() const;
    // The device reader; lives as long as the receiver.
    DevReader* reader() const { return reader_.get(); }
    // A counted copy, safe against the watchdog releasing the transmitter.
    std::shared_ptr<TxDevice> transmitter() const { return state_.transmitter.load(); }
    // The open chip, null while closed; for the watchdog thread, and for
    // tools that tune and read it themselves while no watchdog runs. Either
    // is the only thread that replaces the chip, so it reads it without
    // chipLifeMutex_, which the analysis cannot tell from other threads.
    It930x* chip() const NO_THREAD_SAFETY_ANALYSIS { return state_.chip.get(); }

private:
    // Counts a failed statistics request towards the device's loss.
    void noteStatisticsFailure(const DtvResult& result);
    // The state's own, on the receiver as well: defined out of line, so that
    // the library exports them as it always did.
    bool deviceFaulted() const;
    void resetDeviceFaults();
    void stopReader();

    std::unique_ptr<DevReader> reader_;
    uint16_t rxID_;
    std::atomic<uint8_t> quality_ { 0 };
    std::atomic<uint8_t> strength_ { 0 };
    std::atomic<bool> present_ { false };
    std::atomic<int> openError_ { 0 };
    // What the parts share with the receiver, after the reader it names.
    RxDeviceState state_ { *reader_ };

    // The parts, after the state they use. The watchdog's thread is joined
    // in the destructor before any of them goes.
    RxCameraBinding binding_;
    RxSearch search_ { *this, state_, binding_ };
    RxRcExchange rc_ { *this, state_ };
    RxWatchDog watchDog_ { *this, state_ };
};

} // namespace ite
