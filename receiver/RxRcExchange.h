#pragma once
// A receiver's side of the return channel: commands out through the chip,
// replies from the RC queue into the transmitter object, and the start-up
// exchange that reads the transmitter's configuration.
//
// Host threads (camera objects, stream readers, tools) and the watchdog call
// it at once. Every operation works on a counted copy of the transmitter
// object, so the watchdog releasing it cannot destroy it mid-operation.
//
// Locks, outermost first:
//   transmitter's command mutex (an operation that builds a command holds it
//       from the build to its last send attempt)
//   -> rcMutex_ (a send drains the RC queue between its attempts)
//   -> transmitter's response mutex, and the reader's mutexes (parsing a
//       reply, taking packets off the queue)
// and, for one send:
//   command mutex -> the receiver's chip life mutex, shared
//   -> transmitter's send-sequence mutex -> chip mutex, per packet.
// The response mutex is released before a send (building a command takes
// it inside the command mutex) and never held across one. The command,
// RC, response and send-sequence mutexes are never taken under the
// receiver mutex.

#include <cstdint>

#include "platform/Mutex.h"
#include "sdk/StreamRecords.h"

namespace ite {

class RcCommand;
class RxDevice;
struct RxDeviceState;

class RxRcExchange {
public:
    explicit RxRcExchange(RxDevice& rx, RxDeviceState& state);

    RxRcExchange(const RxRcExchange&) = delete;
    RxRcExchange& operator=(const RxRcExchange&) = delete;

    // Hands a command to the device, once or up to attempts times; true when
    // it went out, not that it was answered. With attempts, the RC queue is
    // drained before each, so that a reply to the request in flight frees
    // the slot as soon as it has come.
    bool sendRC(RcCommand* command);
    bool sendRC(RcCommand* command, unsigned int attempts) EXCLUDES(rcMutex_);
    // Hands every queued RC packet to the transmitter object.
    void processRcQueue() EXCLUDES(rcMutex_);
    // One step of the start-up exchange.
    void updateTxParams();
    // Runs the start-up exchange to its end, for about 30 s at most, or until
    // the receiver is being stopped; true once the transmitter is configured.
    bool configureTx() EXCLUDES(rcMutex_);
    // These act only on a configured transmitter.
    void updateOSD() EXCLUDES(rcMutex_);
    bool changeChannel(unsigned int channel) EXCLUDES(rcMutex_);
    bool setEncoderParams(unsigned int encoder, const qvcip::LiveStreamConfig& config) EXCLUDES(rcMutex_);
    bool getEncoderParams(unsigned int encoder, qvcip::LiveStreamConfig& config);
    // The geometry of an encoder's stream: the transmitter's once it is
    // configured, else the built-in one.
    void resolution(unsigned int encoder, int& width, int& height, float& frameRate);
    static void resolutionPassive(unsigned int encoder, int& width, int& height, float& frameRate);

    // The identity check of the watchdog: true when the RC queue shows
    // another transmitter than the bound camera's; packets of the receiver's
    // own transmitter go to it.
    bool foreignTransmitterHeard() EXCLUDES(rcMutex_);

private:
    RxDevice& rx_;
    RxDeviceState& state_;
    // Serialises taking packets off the RC queue and reassembling them in
    // the transmitter object: the identity check, the stream reader's drain
    // and the start-up exchange each take whole replies, never halves.
    Mutex rcMutex_;
};

} // namespace ite
