#pragma once
// A receiver streaming from the transmitter it hears on a channel, with the
// return channel open to it: the start-up exchange that reads the
// transmitter's configuration, and waits for the replies to changes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/it930x-tool/ToolReceiver.h"

namespace ite {
class TxDevice;
}

namespace ite::tool {

class RcDrain;

class TransmitterSession {
public:
    // How long a change waits for its reply: the time after which the
    // request's slot expires, and a little more.
    static constexpr std::chrono::seconds kReplyWait { 5 };

    // Opens the receiver, tunes the channel and listens; takes txID, or the
    // lowest id heard when none is given. ToolError when the receiver cannot
    // be opened, the channel does not lock or the transmitter is not heard.
    TransmitterSession(const std::string& receiver, unsigned int channel, std::optional<uint16_t> txID);
    ~TransmitterSession();
    TransmitterSession(const TransmitterSession&) = delete;
    TransmitterSession& operator=(const TransmitterSession&) = delete;

    ToolReceiver& receiver() { return receiver_; }
    unsigned int channel() const { return channel_; }
    TxDevice& transmitter() { return *transmitter_; }
    // "transmitter N on channel C (F MHz)".
    std::string name() const;

    // Runs the start-up exchange, whose replies the return-channel layer
    // prints as they arrive; ToolError NoReply when it did not complete.
    void configure();
    // Replies are parsed on a thread of their own from here on.
    void startDraining();
    // The return code of the reply to request `code`, once it has arrived
    // and nothing else is in flight; none after kReplyWait. The caller
    // clears the response before sending.
    std::optional<uint8_t> awaitReply(uint16_t code);

private:
    ToolReceiver receiver_;
    unsigned int channel_;
    std::shared_ptr<TxDevice> transmitter_;
    std::unique_ptr<RcDrain> drain_;
};

} // namespace ite::tool
