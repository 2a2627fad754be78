#pragma once
// Prints one report of `signal`: the receiver's statistics now with their
// rolling figures, the packet rates since the previous report and the error
// counts so far, as text, as one JSON line, or as a bar line.

#include <chrono>
#include <cstdint>
#include <map>

#include "tools/it930x-tool/RollingFigures.h"
#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

class Console;
class PacketCutter;
class PidStatistics;
class StreamCommand;

class SignalReporter {
public:
    enum class Form { Text, Json, Bar };

    // window: the reports the rolling figures are over.
    SignalReporter(StreamCommand& stream, const PidStatistics& statistics, const PacketCutter& cutter, Console& console,
        Form form, unsigned int window);

    // elapsed: the time read so far.
    void report(std::chrono::nanoseconds elapsed);
    // Ends a bar drawn in place with its line end.
    void finish();

private:
    void printJson(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
        const std::map<uint16_t, unsigned long long>& rates);
    void printText(long long at, const ToolReceiver::Signal& signal, unsigned long long total,
        const std::map<uint16_t, unsigned long long>& rates);
    void printBar(const ToolReceiver::Signal& signal);

    StreamCommand& stream_;
    const PidStatistics& statistics_;
    const PacketCutter& cutter_;
    Console& console_;
    Form form_;
    // A terminal: the bar is drawn again in place.
    bool inPlace_;
    bool barDrawn_ = false;
    RollingFigures rolling_;
    std::chrono::nanoseconds last_ {};
    unsigned long long packetsBefore_ = 0;
    std::map<uint16_t, unsigned long long> pidPacketsBefore_;
};

} // namespace ite::tool
