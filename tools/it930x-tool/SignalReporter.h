#pragma once
// Prints one report of `signal`: the receiver's statistics now, the packet
// rates since the previous report and the error counts so far, as text or
// as one JSON line.

#include <chrono>
#include <cstdint>
#include <map>

#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

class Console;
class PacketCutter;
class PidStatistics;
class StreamCommand;

class SignalReporter {
public:
    SignalReporter(StreamCommand& stream, const PidStatistics& statistics, const PacketCutter& cutter, Console& console,
        bool json);

    // elapsed: the time read so far.
    void report(std::chrono::nanoseconds elapsed);

private:
    void printJson(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
        const std::map<uint16_t, unsigned long long>& rates);
    void printText(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
        const std::map<uint16_t, unsigned long long>& rates);

    StreamCommand& stream_;
    const PidStatistics& statistics_;
    const PacketCutter& cutter_;
    Console& console_;
    bool json_;
    std::chrono::nanoseconds last_ {};
    unsigned long long packetsBefore_ = 0;
    std::map<uint16_t, unsigned long long> pidPacketsBefore_;
};

} // namespace ite::tool
