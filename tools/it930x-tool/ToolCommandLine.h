#pragma once
// The command line of it930x-tool: its subcommands with their options and
// help, and the exit status each outcome gives.

namespace ite::tool {

class Console;

class ToolCommandLine {
public:
    // Parses the arguments, runs the subcommand and returns the exit status;
    // never throws.
    static int run(int argc, const char* const* argv, Console& console);
};

} // namespace ite::tool
