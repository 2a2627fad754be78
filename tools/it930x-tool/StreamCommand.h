#pragma once
// What `signal` and `record` share: a receiver tuned to one channel whose
// stream is read in the device reader's chunk size until a time has passed
// or the user interrupts.

#include <chrono>
#include <functional>
#include <span>
#include <string>

#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

class StreamCommand {
public:
    // The device reader's read size: 816 packets.
    static constexpr std::size_t kReadSize = 153408;

    // Opens the receiver named and tunes the channel; ToolError when it
    // cannot or the tuner does not lock.
    StreamCommand(const std::string& receiver, unsigned int channel);

    ToolReceiver& receiver() { return receiver_; }
    unsigned int channel() const { return channel_; }

    // Reads for `duration` (zero: until interrupted), handing every chunk
    // to onChunk and calling onTick between chunks with the time read so
    // far. True when it ran to its end, false when interrupted. ToolError
    // when a read fails.
    bool read(std::chrono::nanoseconds duration, const std::function<void(std::span<const uint8_t>)>& onChunk,
        const std::function<void(std::chrono::nanoseconds)>& onTick);

private:
    ToolReceiver receiver_;
    unsigned int channel_;
};

} // namespace ite::tool
