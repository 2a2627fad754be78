#include "tools/it930x-tool/SignalCommand.h"

#include <chrono>

#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/PacketCutter.h"
#include "tools/it930x-tool/PidStatistics.h"
#include "tools/it930x-tool/SignalReporter.h"
#include "tools/it930x-tool/StreamCommand.h"

namespace ite::tool {

namespace {

constexpr std::chrono::seconds kReportPeriod { 1 };

} // namespace

ExitCode SignalCommand::run(const Options& options, Console& console)
{
    StreamCommand stream(options.receiver, options.channel);
    PidStatistics statistics;
    PacketCutter cutter([&](std::span<const uint8_t> packets) { statistics.add(packets); });
    SignalReporter reporter(stream, statistics, cutter, console, options.json);

    std::chrono::nanoseconds nextReport = kReportPeriod;
    const auto duration
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(options.seconds));
    stream.read(
        duration, [&](std::span<const uint8_t> chunk) { cutter.push(chunk); },
        [&](std::chrono::nanoseconds elapsed) {
            if (elapsed < nextReport)
                return;
            reporter.report(elapsed);
            while (nextReport <= elapsed)
                nextReport += kReportPeriod;
        });
    return ExitCode::Ok;
}

} // namespace ite::tool
