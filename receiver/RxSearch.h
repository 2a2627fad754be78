#pragma once
// A receiver's channel search: the lost transmitter's channel first, then the
// hints, then the channel table in order; the first transmitter heard whose
// scan lock can be taken is streamed from.
//
// The search runs on the watchdog thread (or on a tool's thread while no
// watchdog runs) and holds the receiver mutex from start to end; what it
// remembers between searches is that thread's alone. Each chip operation
// takes the chip mutex inside it, and each hint or lock table operation
// takes that table's mutex, for that operation only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "receiver/RxCameraBinding.h"
#include "ts/TsPacket.h"

namespace ite {

class RxDevice;
struct RxDeviceState;
struct RcPacketBuffer;

class RxSearch {
public:
    // binding is rx's: the search holds its mutex, the receiver mutex.
    RxSearch(RxDevice& rx, RxDeviceState& state, RxCameraBinding& binding);

    RxSearch(const RxSearch&) = delete;
    RxSearch& operator=(const RxSearch&) = delete;

    // Tunes a channel and listens for a transmitter there; the outputs are
    // written only on success.
    bool testChannel(int channel, int& foundChannel, int& foundStrength, int& foundTxID);
    // One full search, under the receiver mutex; true when streaming has
    // started.
    bool findBestTx() EXCLUDES(binding_.mutex_);
    // Streams from transmitter txID on channel.
    bool lockAndStart(int channel, int txID);
    // Notes the transmitter served, if any, as lost: most likely it is still
    // on one of the channels it was last heard on, which the next searches
    // try first, the latest first.
    void rememberTransmitter();
    // After a search that failed: tunes the channel a lost transmitter was
    // last heard on, so that the statistics show when it is back. False when
    // no transmitter is remembered as lost.
    bool tuneLostChannel();

    // The transmitter a queued RC transport packet names: PID 0x201, no
    // transport error, a valid RC packet (an invalid one is printed) and an
    // id other than 0 and 0xFFFF.
    static bool namedTransmitter(const RcPacketBuffer& buffer, uint16_t& txID);
    // The same without a word, for the reader thread.
    static bool transmitterOf(std::span<const uint8_t, kTsPacketSize> bytes, uint16_t& txID);

private:
    // A transmitter and the channels it was heard on, the latest first.
    struct HeardTransmitter {
        uint16_t txID;
        std::vector<int> channels;
    };
    // How many of its channels are kept: where it was lost, and where it was
    // before a move or two, where it may come back.
    static constexpr std::size_t kChannelsKept = 3;

    // First step of a search after a loss: the lost transmitter's channels.
    // True when streaming from it has started; giveUp is set when the
    // device delivered nothing on the latest, so walking the table would be
    // no use.
    bool retryLost(bool& giveUp) REQUIRES(binding_.mutex_);
    // Listens on the tuned channel for the listening time, or until the
    // receiver is being stopped or the stream read fails.
    void listen();
    // Streaming from txID has started on channel.
    void noteServed(int channel, uint16_t txID);
    // A search that a device error ended: the failed search line; false.
    bool searchEnded();

    RxDevice& rx_;
    RxDeviceState& state_;
    RxCameraBinding& binding_;
    // The transmitter last streamed from, and one given up for a weak
    // signal or trouble on the receiver's side (a stalled stream, a dead
    // reader, a lost device).
    std::optional<HeardTransmitter> served_;
    std::optional<HeardTransmitter> lost_;
    // Bytes the last channel test's listen delivered; none when it did not
    // get to listen.
    std::optional<uint64_t> listened_;
};

} // namespace ite
