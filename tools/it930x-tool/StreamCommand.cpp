#include "tools/it930x-tool/StreamCommand.h"

#include <vector>

#include "platform/Clock.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Interrupt.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/ToolError.h"

namespace ite::tool {

StreamCommand::StreamCommand(const std::string& receiver, unsigned int channel)
    : receiver_(ReceiverNodes::require(receiver))
    , channel_(channel)
{
    const ToolReceiver::Signal signal = receiver_.tune(channel);
    if (!signal.locked)
        throw ToolError(ExitCode::NoLock, receiver_.name() + ": no lock on channel " + channelName(channel));
}

bool StreamCommand::read(std::chrono::nanoseconds duration,
    const std::function<void(std::span<const uint8_t>)>& onChunk,
    const std::function<void(std::chrono::nanoseconds)>& onTick)
{
    Clock& clock = Clock::get();
    std::vector<uint8_t> buffer(kReadSize);
    const auto start = clock.steadyNow();
    for (;;) {
        if (Interrupt::requested())
            return false;
        const int n = receiver_.read(buffer);
        if (n < 0)
            throw ToolError(
                ExitCode::DeviceError, receiver_.name() + ": reading the stream failed (" + std::to_string(n) + ")");
        if (n > 0)
            onChunk(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        const auto elapsed = clock.steadyNow() - start;
        onTick(elapsed);
        if (duration.count() > 0 && elapsed >= duration)
            return true;
    }
}

} // namespace ite::tool
