#include "tools/it930x-tool/RecordCommand.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/it930x-tool/ChannelName.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/PacketCutter.h"
#include "tools/it930x-tool/Progress.h"
#include "tools/it930x-tool/StreamCommand.h"
#include "tools/it930x-tool/ToolError.h"
#include "ts/TsPacket.h"

namespace ite::tool {

namespace {

// How often the progress line is rewritten.
constexpr std::chrono::milliseconds kProgressPeriod { 250 };

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

ToolError writeError(const std::string& file, int error)
{
    return ToolError(ExitCode::FileError, "cannot write " + file + ": " + std::strerror(error));
}

} // namespace

ExitCode RecordCommand::run(const Options& options, Console& console)
{
    StreamCommand stream(options.receiver, options.channel);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(options.file.c_str(), "wb"));
    if (!file)
        throw writeError(options.file, errno);

    unsigned long long bytes = 0;
    int failure = 0;
    PacketCutter cutter([&](std::span<const uint8_t> packets) {
        if (failure)
            return;
        if (std::fwrite(packets.data(), 1, packets.size(), file.get()) != packets.size())
            failure = errno ? errno : EIO;
        bytes += packets.size();
    });

    Progress progress(console);
    std::chrono::nanoseconds nextProgress {};
    const auto duration
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(options.seconds));
    const bool complete = stream.read(
        duration,
        [&](std::span<const uint8_t> chunk) {
            cutter.push(chunk);
            if (failure)
                throw writeError(options.file, failure);
        },
        [&](std::chrono::nanoseconds elapsed) {
            if (elapsed < nextProgress)
                return;
            nextProgress = elapsed + kProgressPeriod;
            char text[160];
            std::snprintf(text, sizeof text, "record %s channel %u: %.1f of %.1f s, %.1f MB",
                stream.receiver().name().c_str(), stream.channel(), std::chrono::duration<double>(elapsed).count(),
                options.seconds, static_cast<double>(bytes) / 1e6);
            progress.show(text);
        });
    progress.clear();

    if (std::fclose(file.release()) != 0)
        throw writeError(options.file, errno);
    char span[64];
    if (complete)
        std::snprintf(span, sizeof span, "%.1f s", options.seconds);
    else
        std::snprintf(span, sizeof span, "until interrupted");
    const std::string losses = cutter.syncLosses() ? ", " + std::to_string(cutter.syncLosses()) + " sync losses" : "";
    std::fprintf(console.out(), "%s: recorded %s of channel %s to %s: %llu bytes, %llu packets%s\n",
        stream.receiver().name().c_str(), span, channelName(stream.channel()).c_str(), options.file.c_str(), bytes,
        bytes / kTsPacketSize, losses.c_str());
    if (bytes == 0)
        std::fprintf(console.err(), "it930x-tool: %s: the channel locked but delivered no stream\n",
            stream.receiver().name().c_str());
    return ExitCode::Ok;
}

} // namespace ite::tool
