#include "tools/it930x-tool/TransmitterSession.h"

#include "platform/Clock.h"
#include "rc/TxDevice.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/RcDrain.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/ToolError.h"
#include "ts/DevReader.h"

namespace ite::tool {

namespace {

constexpr std::chrono::milliseconds kPoll { 10 };
// Replies of the start-up exchange: its nine queries and the date setting.
constexpr unsigned int kStartUpReplies = 10;

} // namespace

TransmitterSession::TransmitterSession(const std::string& receiver, unsigned int channel, std::optional<uint16_t> txID)
    : receiver_(ReceiverNodes::require(receiver))
    , channel_(channel)
{
    if (!receiver_.tune(channel).locked)
        throw ToolError(ExitCode::NoLock, receiver_.name() + ": no lock on channel " + channelName(channel));
    const std::set<uint16_t> heard = receiver_.listen();
    if (heard.empty())
        throw ToolError(
            ExitCode::NoTransmitter, receiver_.name() + ": no transmitter heard on channel " + channelName(channel));
    if (txID && !heard.count(*txID))
        throw ToolError(ExitCode::NoTransmitter,
            receiver_.name() + ": transmitter " + std::to_string(*txID) + " not heard on channel "
                + channelName(channel));
    const uint16_t chosen = txID ? *txID : *heard.begin();
    // The receiver's own streaming start: the transmitter object, the video
    // subscriptions and the reader that queues the RC packets.
    receiver_.untune();
    receiver_.device().lockAndStart(static_cast<int>(channel), chosen);
    // The others heard share the channel, and the session asks the chosen one
    // among them: their RC packets are no sign that it has gone.
    receiver_.device().reader()->watchTransmitter(0, nullptr);
    transmitter_ = receiver_.device().transmitter();
}

TransmitterSession::~TransmitterSession()
{
    drain_.reset();
    receiver_.device().shutdown();
}

std::string TransmitterSession::name() const
{
    return "transmitter " + std::to_string(transmitter_->txID()) + " on channel " + channelName(channel_);
}

void TransmitterSession::configure()
{
    if (receiver_.device().configureTx())
        return;
    throw ToolError(ExitCode::NoReply,
        receiver_.name() + ": " + name() + " did not complete the start-up exchange ("
            + std::to_string(transmitter_->responsesCount()) + " of " + std::to_string(kStartUpReplies) + " replies)");
}

void TransmitterSession::startDraining()
{
    if (!drain_)
        drain_ = std::make_unique<RcDrain>(receiver_.device());
}

std::optional<uint8_t> TransmitterSession::awaitReply(uint16_t code)
{
    Clock& clock = Clock::get();
    const auto giveUp = clock.steadyNow() + kReplyWait;
    uint8_t returnCode = 0;
    for (;;) {
        if (transmitter_->responseCode(code, returnCode) && transmitter_->wanted() == 0)
            return returnCode;
        if (clock.steadyNow() > giveUp)
            return transmitter_->responseCode(code, returnCode) ? std::optional<uint8_t>(returnCode) : std::nullopt;
        clock.sleepFor(kPoll);
    }
}

} // namespace ite::tool
