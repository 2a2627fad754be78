// The command line itself: help on every subcommand with the exit codes,
// and usage errors that give status 2.

#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class ToolCommandLine : public test::ToolFixture { };

TEST_F(ToolCommandLine, EverySubcommandHasHelpWithTheExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    const Case cases[] = {
        { { "--help" }, "Usage: it930x-tool [OPTIONS] SUBCOMMAND" },
        { { "list", "--help" }, "--json" },
        { { "scan", "--help" }, "--channels" },
        { { "signal", "--help" }, "--seconds" },
        { { "record", "--help" }, "FILE" },
        { { "info", "--help" }, "--tx" },
        { { "set", "--help" }, "--osd-text" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Run run = tool(c.args);
        EXPECT_TRUE(run.is(ExitCode::Ok)) << run.err;
        EXPECT_NE(run.out.find(c.usage), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  7  the receiver is busy in another process\n"), std::string::npos) << run.out;
    }
}

TEST_F(ToolCommandLine, UsageErrorsGiveStatusTwo)
{
    plug(0);
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "tune" },
        { "scan" },
        { "signal", "0", "--channel", "x" },
        { "signal", "0", "--channel", "0", "--seconds", "-1" },
        { "record", "0", "--channel", "0", "--seconds", "0", "out.ts" },
        { "info", "0", "--channel", "0", "--tx", "0" },
        { "list", "--bogus" },
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(nothing)" : args.front() + (args.size() > 1 ? " " + args.back() : ""));
        const Run run = tool(args);
        EXPECT_TRUE(run.is(ExitCode::Usage)) << run.code;
        EXPECT_FALSE(run.err.empty());
    }
}

} // namespace
