#include "tools/it930x-tool/ToolCommandLine.h"

#include <cstdio>
#include <exception>
#include <sstream>

#include <CLI/CLI.hpp>

#include "rc/ChannelTable.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/InfoCommand.h"
#include "tools/it930x-tool/Interrupt.h"
#include "tools/it930x-tool/ListCommand.h"
#include "tools/it930x-tool/RecordCommand.h"
#include "tools/it930x-tool/ScanCommand.h"
#include "tools/it930x-tool/SetCommand.h"
#include "tools/it930x-tool/SignalCommand.h"
#include "tools/it930x-tool/ToolError.h"

namespace ite::tool {

namespace {

constexpr const char* kExitCodes = R"(Exit status:
  0  done
  1  a receiver request or stream read failed
  2  the command line is wrong
  3  no receiver (no such node, or none at all)
  4  the channel did not lock (scan: no channel locked)
  5  no transmitter heard (scan: on no channel that locked)
  6  the transmitter did not reply
  7  the receiver is busy in another process
  8  the transmitter refused the change
  9  the output file could not be written)";

void addReceiver(CLI::App& command, std::string& receiver)
{
    command.add_option("RX", receiver, "Receiver: its number, usb-it930xN or /dev/usb-it930xN")->required();
}

void addChannel(CLI::App& command, unsigned int& channel)
{
    command.add_option("-c,--channel", channel, "Channel of the table, 0 to 15")
        ->required()
        ->check(CLI::Range(0u, kChannelCount - 1));
}

void addTransmitter(CLI::App& command, std::optional<uint16_t>& txID)
{
    command
        .add_option("--tx", txID, "Transmitter id to use when several share the channel (default: the lowest heard)")
        ->check(CLI::Range(1, 0xFFFE));
}

// Writes what CLI11 put into the streams to the console.
void flush(std::ostringstream& out, std::ostringstream& err, Console& console)
{
    std::fputs(out.str().c_str(), console.out());
    std::fputs(err.str().c_str(), console.err());
}

} // namespace

int ToolCommandLine::run(int argc, const char* const* argv, Console& console)
{
    CLI::App app("Diagnostics for receivers and camera transmitters: receivers, channels, signal, recordings and "
                 "transmitter settings, without a host.",
        "it930x-tool");
    app.footer(kExitCodes);
    app.require_subcommand(1);

    bool listJson = false;
    CLI::App* list = app.add_subcommand("list",
        "Every receiver node with its driver, API and firmware versions, "
        "company and model");
    list->add_flag("--json", listJson, "JSON instead of a table");

    ScanCommand::Options scan;
    CLI::App* scanCommand = app.add_subcommand("scan",
        "Each channel in turn: lock, strength, quality and the "
        "transmitter ids heard (2 s per channel)");
    addReceiver(*scanCommand, scan.receiver);
    scanCommand->add_option("--channels", scan.channels, "Channels to scan, e.g. 0,1,15 (default: all 16)")
        ->delimiter(',')
        ->check(CLI::Range(0u, kChannelCount - 1));
    scanCommand->add_flag("--json", scan.json, "JSON instead of a table");

    SignalCommand::Options signal;
    CLI::App* signalCommand = app.add_subcommand("signal",
        "Live statistics once a second: signal with its rolling least, mean and greatest, packet rate, "
        "continuity and transport errors per PID; or a bar for aiming an antenna");
    addReceiver(*signalCommand, signal.receiver);
    addChannel(*signalCommand, signal.channel);
    signalCommand->add_option("--seconds", signal.seconds, "Stop after this many seconds (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    signalCommand->add_option("--count", signal.count, "Stop after this many reports (default: no bound)")
        ->check(CLI::PositiveNumber);
    signalCommand
        ->add_option("--window", signal.window, "The rolling least, mean and greatest are over this many last seconds")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    CLI::Option* json = signalCommand->add_flag("--json", signal.json, "One JSON object a line instead of tables");
    signalCommand
        ->add_flag("--bar", signal.bar,
            "The signal alone as one line with bars, drawn again in place on a terminal (for aiming an antenna)")
        ->excludes(json);

    RecordCommand::Options record;
    CLI::App* recordCommand = app.add_subcommand("record",
        "The raw transport stream of a channel into a file, "
        "replayable by an emulated transmitter");
    addReceiver(*recordCommand, record.receiver);
    addChannel(*recordCommand, record.channel);
    recordCommand->add_option("--seconds", record.seconds, "How long to record")
        ->required()
        ->check(CLI::PositiveNumber);
    recordCommand->add_option("FILE", record.file, "Output file")->required();

    InfoCommand::Options info;
    CLI::App* infoCommand = app.add_subcommand("info",
        "Run the transmitter's start-up exchange and print its "
        "configuration (the reply dumps)");
    addReceiver(*infoCommand, info.receiver);
    addChannel(*infoCommand, info.channel);
    addTransmitter(*infoCommand, info.txID);

    SetCommand::Options set;
    CLI::App* setCommand = app.add_subcommand("set",
        "Change the transmitter's OSD text or move it to another "
        "channel, confirmed by its reply");
    addReceiver(*setCommand, set.receiver);
    addChannel(*setCommand, set.channel);
    addTransmitter(*setCommand, set.txID);
    setCommand->add_option("--osd-text", set.osdText, "New text of the on-screen display");
    setCommand->add_option("--move-to", set.moveTo, "Channel to move the transmitter to, 0 to 15")
        ->check(CLI::Range(0u, kChannelCount - 1));

    for (CLI::App* command : app.get_subcommands({}))
        command->footer(kExitCodes);

    std::ostringstream out;
    std::ostringstream err;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        flush(out, err, console);
        return error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success) ? toInt(ExitCode::Ok)
                                                                                  : toInt(ExitCode::Usage);
    }

    try {
        if (list->parsed()) {
            if (listJson)
                console.divertDiagnostics();
            return toInt(ListCommand::run({ listJson }, console));
        }
        if (scanCommand->parsed()) {
            if (scan.json)
                console.divertDiagnostics();
            return toInt(ScanCommand::run(scan, console));
        }
        // The two that run until interrupted end cleanly on Ctrl-C; the
        // others stop at once as usual.
        if (signalCommand->parsed() || recordCommand->parsed())
            Interrupt::install();
        if (signalCommand->parsed()) {
            if (signal.json)
                console.divertDiagnostics();
            return toInt(SignalCommand::run(signal, console));
        }
        if (recordCommand->parsed())
            return toInt(RecordCommand::run(record, console));
        if (infoCommand->parsed())
            return toInt(InfoCommand::run(info, console));
        return toInt(SetCommand::run(set, console));
    } catch (const ToolError& error) {
        std::fflush(console.out());
        std::fprintf(console.err(), "it930x-tool: %s\n", error.what());
        return toInt(error.code());
    } catch (const std::exception& error) {
        std::fflush(console.out());
        std::fprintf(console.err(), "it930x-tool: %s\n", error.what());
        return toInt(ExitCode::DeviceError);
    }
}

} // namespace ite::tool
