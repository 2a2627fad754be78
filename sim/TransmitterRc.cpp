#include "sim/TransmitterRc.h"

#include <algorithm>

#include "platform/MutexLocker.h"
#include "rc/CommandBodies.h"
#include "sim/BeaconEngine.h"
#include "sim/RcReturnCodes.h"
#include "sim/Transmitter.h"

namespace ite::sim {

namespace {

bool inCommandTable(uint16_t code)
{
    return std::binary_search(rc::kRequestCodes.begin(), rc::kRequestCodes.end(), code);
}

} // namespace

TransmitterRc::TransmitterRc(uint16_t transmitterId, RcAccount account)
    : transmitterId_(transmitterId)
    , account_(std::move(account))
    , framer_(transmitterId)
    , state_(transmitterId)
{
}

void TransmitterRc::restoreDefaults()
{
    MutexLocker lock(mutex_);
    state_ = TransmitterState(transmitterId_);
}

std::vector<RcFrame> TransmitterRc::receive(Transmitter& transmitter, uint16_t, const RcFrame& packet)
{
    // Read before the engine's lock: the transmitter's lock nests inside it
    // nowhere.
    const TransmitterFaults faults = transmitter.faults();
    const int channel = transmitter.channel();
    std::optional<int> move;
    std::vector<RcFrame> frames;
    {
        MutexLocker lock(mutex_);
        const auto command = assemblers_[packet.receiverId()].add(packet);
        if (!command)
            return {};
        const auto envelope = RcEnvelope::read(*command);
        if (!envelope)
            return {};
        const auto reply = answer(*command, *envelope, faults, channel, move);
        if (faults.answers(envelope->code))
            frames = framer_.split(reply, packet.receiverId());
    }
    if (move)
        transmitter.setChannel(*move, kChannelMoveDelay);
    return frames;
}

std::vector<uint8_t> TransmitterRc::answer(const std::vector<uint8_t>& command, const RcEnvelope& envelope,
    const TransmitterFaults& faults, int channel, std::optional<int>& move)
{
    const uint16_t code = envelope.code;
    const auto forced = faults.forcedReturnCode(code);
    uint8_t result = rcResult::kOk;
    std::vector<uint8_t> body;
    if (envelope.returnCode != RcEnvelope::kRequestMarker) {
        result = rcResult::kMalformed;
    } else if (!account_.accepts(envelope.userName, envelope.password)) {
        result = rcResult::kAccessDenied;
    } else if (!inCommandTable(code)) {
        result = rcResult::kUnknownCommand;
    } else {
        if (!forced || *forced == rcResult::kOk) {
            const auto outcome = state_.take(command, envelope);
            result = outcome.returnCode;
            move = outcome.channel;
        }
        if (forced || result == rcResult::kOk)
            state_.replyBody(RcFramer::replyCode(code), channel, body);
    }
    // Only a requester who knew the account gets a body; the password never
    // goes out on the air.
    return RcFramer::command(RcFramer::replyCode(code), forced.value_or(result), envelope.userName, {}, body);
}

std::vector<RcFrame> TransmitterRc::unsolicited(Transmitter&)
{
    MutexLocker lock(mutex_);
    return framer_.split(RcFramer::command(kMetadataStreamCode, rcResult::kOk), kEveryReceiver);
}

TxRC TransmitterRc::record() const
{
    MutexLocker lock(mutex_);
    return state_.record();
}

void TransmitterRc::edit(const std::function<void(TxRC&)>& change)
{
    MutexLocker lock(mutex_);
    change(state_.record());
}

} // namespace ite::sim
