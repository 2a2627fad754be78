#include "tools/it930x-tool/ScanCommand.h"

#include <set>

#include <nlohmann/json.hpp>

#include "rc/ChannelTable.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/Progress.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/TextTable.h"
#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

namespace {

struct Result {
    unsigned int channel = 0;
    ToolReceiver::Signal signal;
    std::set<uint16_t> transmitters;
};

std::string idList(const std::set<uint16_t>& ids)
{
    std::string text;
    for (const uint16_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text.empty() ? "-" : text;
}

void printJson(const ToolReceiver& receiver, const std::vector<Result>& results, Console& console)
{
    nlohmann::json channels = nlohmann::json::array();
    for (const Result& r : results) {
        channels.push_back({ { "channel", r.channel }, { "frequencyKHz", channelFrequencyKHz(r.channel) },
            { "locked", r.signal.locked }, { "present", r.signal.present }, { "strength", r.signal.strength },
            { "quality", r.signal.quality }, { "transmitters", r.transmitters } });
    }
    const nlohmann::json report { { "receiver", receiver.id() }, { "channels", channels } };
    std::fprintf(console.out(), "%s\n", report.dump(2).c_str());
}

void printTable(const std::vector<Result>& results, Console& console)
{
    TextTable table({ "CH", "MHZ", "LOCK", "SIGNAL", "STRENGTH", "QUALITY", "TRANSMITTERS" });
    for (const Result& r : results) {
        table.add({ std::to_string(r.channel), megahertz(r.channel), r.signal.locked ? "yes" : "no",
            r.signal.present ? "yes" : "no", std::to_string(r.signal.strength), std::to_string(r.signal.quality),
            idList(r.transmitters) });
    }
    table.print(console.out());
}

} // namespace

ExitCode ScanCommand::run(const Options& options, Console& console)
{
    ToolReceiver receiver(ReceiverNodes::require(options.receiver));
    std::vector<unsigned int> channels = options.channels;
    if (channels.empty()) {
        for (unsigned int c = 0; c < kChannelCount; ++c)
            channels.push_back(c);
    }

    std::vector<Result> results;
    Progress progress(console);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        Result r;
        r.channel = channels[i];
        progress.show("scan " + receiver.name() + ": channel " + channelName(r.channel) + ", " + std::to_string(i + 1)
            + " of " + std::to_string(channels.size()));
        r.signal = receiver.tune(r.channel);
        if (r.signal.locked)
            r.transmitters = receiver.listen();
        receiver.untune();
        results.push_back(r);
    }
    progress.clear();

    if (options.json)
        printJson(receiver, results, console);
    else
        printTable(results, console);

    bool locked = false;
    for (const Result& r : results) {
        if (!r.transmitters.empty())
            return ExitCode::Ok;
        locked = locked || r.signal.locked;
    }
    std::fprintf(console.err(), "it930x-tool: %s: %s\n", receiver.name().c_str(),
        locked ? "no transmitter heard on any channel scanned" : "no channel scanned locked");
    return locked ? ExitCode::NoTransmitter : ExitCode::NoLock;
}

} // namespace ite::tool
