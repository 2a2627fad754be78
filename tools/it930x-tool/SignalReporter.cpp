#include "tools/it930x-tool/SignalReporter.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "rc/ChannelTable.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/PacketCutter.h"
#include "tools/it930x-tool/PidStatistics.h"
#include "tools/it930x-tool/StreamCommand.h"
#include "tools/it930x-tool/TextTable.h"

namespace ite::tool {

namespace {

std::string hexPid(uint16_t pid)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", pid);
    return text;
}

} // namespace

SignalReporter::SignalReporter(
    StreamCommand& stream, const PidStatistics& statistics, const PacketCutter& cutter, Console& console, bool json)
    : stream_(stream)
    , statistics_(statistics)
    , cutter_(cutter)
    , console_(console)
    , json_(json)
{
}

void SignalReporter::report(std::chrono::nanoseconds elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed - last_).count();
    last_ = elapsed;
    const ToolReceiver::Signal signal = stream_.receiver().measure();
    const auto rate = [&](unsigned long long now, unsigned long long before) {
        return seconds > 0 ? static_cast<unsigned long long>(static_cast<double>(now - before) / seconds + 0.5) : 0;
    };
    const unsigned long long total = rate(statistics_.packets(), packetsBefore_);
    packetsBefore_ = statistics_.packets();
    std::map<uint16_t, unsigned long long> rates;
    for (const auto& [pid, counts] : statistics_.pids()) {
        rates[pid] = rate(counts.packets, pidPacketsBefore_[pid]);
        pidPacketsBefore_[pid] = counts.packets;
    }
    const auto at = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (json_)
        printJson(at, signal, total, rates);
    else
        printText(at, signal, total, rates);
    std::fflush(console_.out());
}

void SignalReporter::printJson(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
    const std::map<uint16_t, unsigned long long>& rates)
{
    nlohmann::json pids = nlohmann::json::array();
    for (const auto& [pid, counts] : statistics_.pids()) {
        pids.push_back({ { "pid", pid }, { "packetsPerSecond", rates.at(pid) }, { "packets", counts.packets },
            { "continuityErrors", counts.continuityErrors }, { "transportErrors", counts.transportErrors } });
    }
    const nlohmann::json line { { "seconds", at }, { "receiver", stream_.receiver().id() },
        { "channel", stream_.channel() }, { "frequencyKHz", channelFrequencyKHz(stream_.channel()) },
        { "locked", signal.locked }, { "present", signal.present }, { "strength", signal.strength },
        { "quality", signal.quality }, { "packetsPerSecond", total }, { "syncLosses", cutter_.syncLosses() },
        { "pids", pids } };
    std::fprintf(console_.out(), "%s\n", line.dump().c_str());
}

void SignalReporter::printText(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
    const std::map<uint16_t, unsigned long long>& rates)
{
    std::fprintf(console_.out(),
        "%4lld s  %s  channel %s  lock %s  signal %s  strength %u  quality %u  %llu packets/s  "
        "sync losses %lu\n",
        at, stream_.receiver().name().c_str(), channelName(stream_.channel()).c_str(), signal.locked ? "yes" : "no",
        signal.present ? "yes" : "no", signal.strength, signal.quality, total, cutter_.syncLosses());
    TextTable table({ "PID", "PACKETS/S", "PACKETS", "CC ERRORS", "TRANSPORT ERRORS" });
    for (const auto& [pid, counts] : statistics_.pids()) {
        table.add({ hexPid(pid), std::to_string(rates.at(pid)), std::to_string(counts.packets),
            std::to_string(counts.continuityErrors), std::to_string(counts.transportErrors) });
    }
    table.print(console_.out(), 2);
}

} // namespace ite::tool
