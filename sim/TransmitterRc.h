#pragma once
// The return channel of an emulated camera transmitter: it joins the request
// packets each receiver sends, checks the envelope and the credentials, and
// answers every request of the command table from its own state
// (TransmitterState), with the reply code of the request, the user name the
// request carried and an empty password, in packets numbered by its own
// counter and addressed to the receiver id in the request. Changes take
// effect: new transmission parameters move the transmitter to their channel
// once the reply is out. It announces itself with the metadata stream message
// every period of the transmitter.
//
// Return codes: see sim/RcReturnCodes.h. Faults it honours: the
// transmitter's unanswered codes (carried out, never answered), answering
// nothing, and forced return codes, per request code or for all.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/Mutex.h"
#include "rc/TxRC.h"
#include "sim/RcAccount.h"
#include "sim/RcAssembler.h"
#include "sim/RcEngine.h"
#include "sim/RcEnvelope.h"
#include "sim/RcFramer.h"
#include "sim/TransmitterFaults.h"
#include "sim/TransmitterState.h"

namespace ite::sim {

class TransmitterRc final : public RcEngine {
public:
    // How long after its reply a transmitter changes channel.
    static constexpr std::chrono::milliseconds kChannelMoveDelay { 100 };

    explicit TransmitterRc(uint16_t transmitterId, RcAccount account = {});

    std::vector<RcFrame> receive(Transmitter& transmitter, uint16_t rxId, const RcFrame& packet) override;
    std::vector<RcFrame> unsolicited(Transmitter& transmitter) override;

    // A copy of the record the transmitter answers from.
    TxRC record() const;
    // Changes the record, as the camera's own menu would.
    void edit(const std::function<void(TxRC&)>& change);
    // Every setting back to the camera's defaults (its account stays).
    void restoreDefaults();

private:
    // Under mutex_. The reply to one complete request; sets move when the
    // transmitter is to change channel.
    std::vector<uint8_t> answer(const std::vector<uint8_t>& command, const RcEnvelope& envelope,
        const TransmitterFaults& faults, int channel, std::optional<int>& move) REQUIRES(mutex_);

    const uint16_t transmitterId_;
    const RcAccount account_;
    // Guards everything below: the transmitter calls one engine call at a
    // time, tests read and edit the record from their own thread.
    mutable Mutex mutex_;
    RcFramer framer_ GUARDED_BY(mutex_);
    std::map<uint16_t, RcAssembler> assemblers_ GUARDED_BY(mutex_); // by the receiver id of the packets
    TransmitterState state_ GUARDED_BY(mutex_);
};

} // namespace ite::sim
