#include "tools/it930x-tool/SignalReporter.h"

#include <cstdio>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "rc/ChannelTable.h"
#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/PacketCutter.h"
#include "tools/it930x-tool/PidStatistics.h"
#include "tools/it930x-tool/SignalBar.h"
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

nlohmann::json rangeJson(const RollingFigures::Range& range)
{
    return { { "min", range.min }, { "mean", range.mean }, { "max", range.max } };
}

// "strength min 88 mean 89.5 max 90"
std::string rangeText(const char* name, const RollingFigures::Range& range)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s min %u mean %.1f max %u", name, range.min, range.mean, range.max);
    return text;
}

} // namespace

SignalReporter::SignalReporter(StreamCommand& stream, const PidStatistics& statistics, const PacketCutter& cutter,
    Console& console, Form form, unsigned int window)
    : stream_(stream)
    , statistics_(statistics)
    , cutter_(cutter)
    , console_(console)
    , form_(form)
    , inPlace_(form == Form::Bar && ::isatty(::fileno(console.out())) == 1)
    , rolling_(window)
{
}

void SignalReporter::finish()
{
    if (barDrawn_ && inPlace_) {
        std::fputc('\n', console_.out());
        std::fflush(console_.out());
    }
}

void SignalReporter::report(std::chrono::nanoseconds elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed - last_).count();
    last_ = elapsed;
    const ToolReceiver::Signal signal = stream_.receiver().measure();
    rolling_.add(signal);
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
    if (form_ == Form::Json)
        printJson(at, signal, total, rates);
    else if (form_ == Form::Bar)
        printBar(signal);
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
        { "quality", signal.quality }, { "channelLabel", channelLabel(stream_.channel()) },
        { "rolling",
            { { "reports", rolling_.samples() }, { "strength", rangeJson(rolling_.strength()) },
                { "quality", rangeJson(rolling_.quality()) }, { "presentShare", rolling_.presentShare() } } },
        { "packetsPerSecond", total }, { "syncLosses", cutter_.syncLosses() }, { "pids", pids } };
    std::fprintf(console_.out(), "%s\n", line.dump().c_str());
}

void SignalReporter::printText(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
    const std::map<uint16_t, unsigned long long>& rates)
{
    std::fprintf(console_.out(),
        "%4lld s  %s  channel %s  lock %s  signal %s  strength %u  quality %u  last %zu s: %s, %s, signal %.0f%%  "
        "%llu packets/s  sync losses %lu\n",
        at, stream_.receiver().name().c_str(), channelLabel(stream_.channel()).c_str(), signal.locked ? "yes" : "no",
        signal.present ? "yes" : "no", signal.strength, signal.quality, rolling_.samples(),
        rangeText("strength", rolling_.strength()).c_str(), rangeText("quality", rolling_.quality()).c_str(),
        rolling_.presentShare() * 100, total, cutter_.syncLosses());
    TextTable table({ "PID", "PACKETS/S", "PACKETS", "CC ERRORS", "TRANSPORT ERRORS" });
    for (const auto& [pid, counts] : statistics_.pids()) {
        table.add({ hexPid(pid), std::to_string(rates.at(pid)), std::to_string(counts.packets),
            std::to_string(counts.continuityErrors), std::to_string(counts.transportErrors) });
    }
    table.print(console_.out(), 2);
}

void SignalReporter::printBar(const ToolReceiver::Signal& signal)
{
    const std::string line
        = SignalBar::line(stream_.receiver().name(), channelLabel(stream_.channel()), signal, rolling_);
    // In place on a terminal: back to the line's start, the line, and the
    // rest of the old one cleared.
    if (inPlace_)
        std::fprintf(console_.out(), "\r%s\x1b[K", line.c_str());
    else
        std::fprintf(console_.out(), "%s\n", line.c_str());
    barDrawn_ = true;
}

} // namespace ite::tool
