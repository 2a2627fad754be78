#include "tools/it930x-tool/SetCommand.h"

#include <cstdio>

#include "host/base/DisplayText.h"
#include "platform/MutexLocker.h"
#include "rc/TxDevice.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/ToolError.h"
#include "tools/it930x-tool/TransmitterSession.h"

namespace ite::tool {

namespace {

// setOSDInfo (the device's display) and setVideoOSDConfig (the display of
// each video source), as the receiver sends them; setTransmissionParameter.
constexpr uint16_t kSetOsd = 0x0185;
constexpr uint16_t kSetVideoOsd = 0x04C0;
constexpr uint16_t kSetChannel = 0x0082;

// Ok, or the error the reply (or its absence) means.
void confirm(TransmitterSession& session, uint16_t code, const std::string& change)
{
    const std::optional<uint8_t> returnCode = session.awaitReply(code);
    const std::string who = session.receiver().name() + ": " + session.name();
    if (!returnCode)
        throw ToolError(ExitCode::NoReply, who + " did not answer " + change);
    // The same successes as the start-up exchange counts.
    if (*returnCode != 0 && *returnCode != 253)
        throw ToolError(
            ExitCode::Refused, who + " refused " + change + " (return code " + std::to_string(*returnCode) + ")");
}

void setOsdText(TransmitterSession& session, const std::string& text, Console& console)
{
    TxDevice& tx = session.transmitter();
    {
        MutexLocker lock(tx.responseMutex());
        tx.system.osd.text = RCString(text);
    }
    tx.clearResponse(kSetOsd);
    tx.clearResponse(kSetVideoOsd);
    session.receiver().device().updateOSD();
    const std::string change = "the OSD text \"" + text + "\"";
    confirm(session, kSetOsd, change);
    confirm(session, kSetVideoOsd, change);
    std::fprintf(console.out(), "%s: %s: OSD text set to \"%s\"\n", session.receiver().name().c_str(),
        session.name().c_str(), text.c_str());
}

void moveTo(TransmitterSession& session, unsigned int channel, Console& console)
{
    TxDevice& tx = session.transmitter();
    const std::string change = "the move to channel " + channelName(channel);
    bool fits = false;
    {
        // The build writes the outgoing command, which the watchdog may be
        // sending meanwhile. Null when the channel lies outside the
        // transmitter's capabilities.
        MutexLocker commandLock(tx.commandMutex());
        fits = tx.mkSetChannel(channel) != nullptr;
    }
    if (!fits)
        throw ToolError(ExitCode::Refused,
            session.receiver().name() + ": " + session.name() + " cannot take " + change
                + " (outside its frequency range)");
    tx.clearResponse(kSetChannel);
    if (!session.receiver().device().changeChannel(channel))
        throw ToolError(
            ExitCode::NoReply, session.receiver().name() + ": " + change + " could not be sent to " + session.name());
    confirm(session, kSetChannel, change);
    std::fprintf(console.out(), "%s: %s: moving to channel %s\n", session.receiver().name().c_str(),
        session.name().c_str(), channelName(channel).c_str());
}

} // namespace

ExitCode SetCommand::run(const Options& options, Console& console)
{
    if (!options.osdText && !options.moveTo)
        throw ToolError(ExitCode::Usage, "set: nothing to change (give --osd-text or --move-to)");
    // The console's and qvhost's rule, before the receiver is touched.
    if (options.osdText)
        if (const std::string problem = qvhost::DisplayText::problem(*options.osdText); !problem.empty())
            throw ToolError(ExitCode::Usage, "set: --osd-text: " + problem);
    TransmitterSession session(options.receiver, options.channel, options.txID);
    session.configure();
    session.startDraining();
    std::fflush(stdout);
    // The move comes last: afterwards the transmitter is gone from here.
    if (options.osdText)
        setOsdText(session, *options.osdText, console);
    if (options.moveTo)
        moveTo(session, *options.moveTo, console);
    return ExitCode::Ok;
}

} // namespace ite::tool
