#pragma once
// One USB receiver: its chip, its device reader, the transmitter it found on
// the air, the watchdog thread that finds and keeps that transmitter, the
// last signal statistics and the camera object bound to it.
//
// The watchdog is the only thread that opens, tunes and searches; host
// threads reach the receiver through its camera object (statistics, the
// return-channel exchange, shutdown) and through the discovery manager.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "driver/IteDriverInfo.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Mutex.h"
#include "platform/SharedMutex.h"
#include "platform/Thread.h"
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
    // Statistics whose request itself fails this many times in a row say
    // that the device handle is gone (a failure with ENODEV says so at
    // once): the device is closed and opened again, once a cycle, until its
    // node is back.
    static constexpr unsigned int kLostAfterFailures = 3;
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
    void shutdown();
    // Refreshes quality, strength and presence from the chip.
    void stats();
    // Signal present and strength above the configured minimum.
    bool good() const;
    // Runs the watchdog loop on a new thread; only while none runs. A
    // watchdog stopped earlier may be started again this way. A thread that
    // cannot be started is reported, and leaves the receiver as a device
    // that failed to open.
    void startWatchDog();

    // Tunes a channel and listens for a transmitter there; the outputs are
    // written only on success.
    bool testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID);
    // One full search, hints first; true when streaming has started.
    bool findBestTx();
    // Streams from transmitter txID on channel.
    bool lockAndStart(int channel, int txID);

    // Hands a command to the device, once or up to attempts times; true when
    // it went out, not that it was answered. With attempts, the RC queue is
    // drained before each, so that a reply to the request in flight frees
    // the slot as soon as it has come.
    bool sendRC(RcCommand* command);
    bool sendRC(RcCommand* command, unsigned int attempts);
    // Hands every queued RC packet to the transmitter object.
    void processRcQueue();
    // One step of the start-up exchange.
    void updateTxParams();
    // Runs the start-up exchange to its end, for about 30 s at most, or until
    // the receiver is being stopped; true once the transmitter is configured.
    bool configureTx();
    // These act only on a configured transmitter.
    void updateOSD();
    bool changeChannel(unsigned int channel);
    bool setEncoderParams(unsigned int encoder, const qvcip::LiveStreamConfig& config);
    bool getEncoderParams(unsigned int encoder, qvcip::LiveStreamConfig& config);
    // The geometry of an encoder's stream: the transmitter's once it is
    // configured, else the built-in one.
    void resolution(unsigned int encoder, int& width, int& height, float& frameRate);
    static void resolutionPassive(unsigned int encoder, int& width, int& height, float& frameRate);

    // The camera record of the transmitter served; all zero while none is.
    qvcip::CameraInfo getCameraInfo() const;
    static std::string id2str(unsigned int id);
    // The receiver id of a device node name: the number after the prefix.
    static unsigned int dev2id(const std::string& name);
    static unsigned int str2id(const std::string& text);

    uint16_t rxID() const { return rxID_; }
    bool hasCamera() const { return hasCamera_.load(); }
    bool watchDogRunning() const { return watchDogRunning_.load(); }
    // Channel index of the last transmitter found; 16 when none was.
    uint8_t channel() const { return channel_.load(); }
    uint8_t signalQuality() const { return quality_.load(); }
    uint8_t signalStrength() const { return strength_.load(); }
    bool signalPresent() const { return present_.load(); }
    // A copy: the watchdog reads the texts again when it reopens the device.
    IteDriverInfo rxInfo() const;
    // The device reader; lives as long as the receiver.
    DevReader* reader() const { return reader_.get(); }
    // A counted copy, safe against the watchdog releasing the transmitter.
    std::shared_ptr<TxDevice> transmitter() const { return transmitter_.load(); }
    // The open chip, null while closed; for the watchdog thread, and for
    // tools that tune and read it themselves while no watchdog runs. Either
    // is the only thread that replaces the chip, so it reads it without
    // chipLifeMutex_, which the analysis cannot tell from other threads.
    It930x* chip() const NO_THREAD_SAFETY_ANALYSIS { return chip_.get(); }

    // The transmitter a queued RC transport packet names: PID 0x201, no
    // transport error, a valid RC packet (an invalid one is printed) and an
    // id other than 0 and 0xFFFF.
    static bool namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID);
    // The same without a word, for the reader thread.
    static bool transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID);

    // Asks the watchdog and any channel search to end at their next check.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }
    // Sets the stop flag and waits for the watchdog thread to end.
    void stopWatchDog();

    // Binding of a camera object: both under mutex().
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }
    BoundCamera* camera() const REQUIRES(mutex_) { return camera_; }
    void setCamera(BoundCamera* camera) REQUIRES(mutex_) { camera_ = camera; }

private:
    // A transmitter given up for trouble on the receiver's side (a stalled
    // stream, a dead reader, a lost device): it is most likely still on its
    // channel, which the next searches try first.
    struct LostTransmitter {
        uint16_t txID;
        int channel;
    };

    // The body of the watchdog thread, and one cycle of it.
    void watchDog();
    void watchDogCycle();
    // Notes the transmitter served, if any, as lost.
    void rememberTransmitter();
    // Whether the reader has delivered nothing for kStallLimit since
    // streaming started. On the thread that started it.
    bool stalled() const;
    // Since the reader last delivered, or streaming started if later.
    std::chrono::steady_clock::duration quietFor() const;
    void restartStallWatch();
    // Counts a failed statistics request towards deviceLost().
    void noteStatisticsFailure(const DtvResult& result);
    bool deviceLost() const { return statisticsFailures_.load() >= kLostAfterFailures; }
    // A device error was met since the watchdog last recovered from one: a
    // failed tuning or send, a failed stream read, or a lost device. A search
    // or start-up exchange that meets one ends at once, since every later
    // step would fail the same way.
    bool deviceFaulted() const;
    // Says so, lets the transmitter go and closes the device, which the
    // watchdog opens again as soon as it can.
    void dropDevice();
    // Listens on the tuned channel for kListenMs, or until the receiver is
    // being stopped or the stream read fails.
    void listen();
    // A search that a device error ended: the failed search line; false.
    bool searchEnded();
    // First step of a search after a loss: the lost transmitter's channel.
    // True when streaming from it has started; giveUp is set when the
    // device delivered nothing there, so walking the table would be no use.
    bool retryLost(bool& giveUp) REQUIRES(mutex_);
    // A search, and the start-up exchange when it found a transmitter.
    void searchAndConfigure();
    // True when the RC queue shows another transmitter than the bound
    // camera's; packets of the receiver's own transmitter go to it.
    bool foreignTransmitterHeard();
    void stopReader();
    // Sleeps on the process clock, in steps of kStopCheckPeriod, and ends
    // early once the receiver is being stopped or its reader has heard
    // another transmitter than the one it streams from.
    void pause(std::chrono::nanoseconds duration) { pauseUntil(duration, {}); }
    // The same, ending early too once done() holds.
    void pauseUntil(std::chrono::nanoseconds duration, const std::function<bool()>& done);

    std::atomic<bool> hasCamera_ { false };
    // Guards the search and the camera binding (camera_). Taken after the
    // registry mutex, before a camera object's mutex and the chip mutex.
    Mutex mutex_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> watchDogRunning_ { false };
    // From startWatchDog() until the thread's last step.
    std::atomic<bool> watchDogThreadLive_ { false };
    qv::utils::thread watchDogThread_;
    // Replaced only by open() and close(), on the watchdog thread (or in the
    // destructor), each under chipLifeMutex_ held exclusively; host threads
    // that use the chip (a send, a shutdown) hold it shared meanwhile.
    std::unique_ptr<It930x> chip_ GUARDED_BY(chipLifeMutex_);
    // Guards replacing chip_ and rxInfo_ against their use on host threads.
    // Taken after the receiver mutex and the transmitter's command mutex,
    // before the send-sequence and chip mutexes.
    mutable SharedMutex chipLifeMutex_;
    std::unique_ptr<DevReader> reader_;
    // Stored by the watchdog, released by shutdown(); readers take copies.
    AtomicSharedPtr<TxDevice> transmitter_;
    uint16_t rxID_;
    std::atomic<uint8_t> channel_;
    std::atomic<uint8_t> quality_ { 0 };
    std::atomic<uint8_t> strength_ { 0 };
    std::atomic<bool> present_ { false };
    IteDriverInfo rxInfo_ GUARDED_BY(chipLifeMutex_) {};
    BoundCamera* camera_ GUARDED_BY(mutex_) = nullptr;
    // Serialises taking packets off the RC queue and reassembling them in
    // the transmitter object: the identity check, the stream reader's drain
    // and the start-up exchange each take whole replies, never halves. Taken
    // without the receiver mutex (under a transmitter's command mutex when a
    // send drains the queue between its attempts); the response mutex and
    // the reader's locks nest inside it.
    Mutex rcMutex_;
    // Watchdog thread only.
    std::optional<LostTransmitter> lost_;
    // When streaming last started; the stall watch counts from here.
    std::chrono::steady_clock::time_point streamingSince_ {};
    // Bytes the last channel test's listen delivered; none when it did not
    // get to listen. Watchdog thread only.
    std::optional<uint64_t> listened_;
    // Statistics requests failed in a row; any thread that reads statistics
    // counts.
    std::atomic<unsigned int> statisticsFailures_ { 0 };
    std::atomic<int> openError_ { 0 };
    // Set by any thread that meets a device error; the watchdog clears it
    // when it drops the device.
    std::atomic<bool> deviceFault_ { false };
};

} // namespace ite
