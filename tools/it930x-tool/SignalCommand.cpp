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
    const SignalReporter::Form form = options.json ? SignalReporter::Form::Json
        : options.bar                              ? SignalReporter::Form::Bar
                                                   : SignalReporter::Form::Text;
    SignalReporter reporter(stream, statistics, cutter, console, form, options.window);

    std::chrono::nanoseconds nextReport = kReportPeriod;
    // A report a second: the last of count reports comes at count seconds.
    double seconds = options.seconds;
    if (options.count > 0 && (seconds == 0 || seconds > options.count))
        seconds = options.count;
    const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    stream.read(
        duration, [&](std::span<const uint8_t> chunk) { cutter.push(chunk); },
        [&](std::chrono::nanoseconds elapsed) {
            if (elapsed < nextReport)
                return;
            reporter.report(elapsed);
            while (nextReport <= elapsed)
                nextReport += kReportPeriod;
        });
    reporter.finish();
    return ExitCode::Ok;
}

} // namespace ite::tool
