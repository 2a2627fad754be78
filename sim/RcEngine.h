#pragma once
// The return-channel brain of an emulated transmitter: it hears the RC
// packets receivers send to the transmitter and says which RC packets the
// transmitter puts on the air, as replies and as its unasked message. The
// transmitter calls one engine call at a time, without holding its own state
// lock, so an engine may read and change the transmitter (its channel, its
// faults) from inside a call.
//
// Engines honour the transmitter's faults that concern commands:
// TransmitterFaults::unanswered and TransmitterFaults::returnCode. The
// transmitter itself applies the others (silence, loss, damage).

#include <cstdint>
#include <vector>

#include "sim/RcFrame.h"

namespace ite::sim {

class Transmitter;

class RcEngine {
public:
    virtual ~RcEngine();

    // A valid RC packet addressed to this transmitter, from receiver rxId;
    // returns the packets to send, in order.
    virtual std::vector<RcFrame> receive(Transmitter& transmitter, uint16_t rxId, const RcFrame& packet) = 0;
    // The message sent every period without being asked.
    virtual std::vector<RcFrame> unsolicited(Transmitter& transmitter) = 0;
};

} // namespace ite::sim
