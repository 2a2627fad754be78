// Every way qvhost refuses to start has its own message and exit code.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "host/session/ReceiverNodes.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

struct Refusal {
    const char* name;
    std::vector<std::string> args; // "{dir}" stands for the test's folder
    int exitCode;
    const char* message;
};

std::vector<std::string> inFolder(std::vector<std::string> args, const std::string& dir)
{
    for (std::string& arg : args)
        if (const auto at = arg.find("{dir}"); at != std::string::npos)
            arg.replace(at, 5, dir);
    return args;
}

TEST(QvhostErrors, EachRefusalHasItsMessageAndExitCode)
{
    const Refusal cases[] = {
        { "library that does not load", { "run", "--plugin", "/nonexistent/libnothing.so", "--out", "{dir}/out" },
            qvhost::kExitLibrary, "qvhost: cannot load /nonexistent/libnothing.so" },
        { "library without the entry function", { "run", "--plugin", kNoEntryPlugin, "--out", "{dir}/out" },
            qvhost::kExitLibrary, "has no entry function createQVPluginInstance" },
        { "library without the interfaces", { "run", "--plugin", kNoInterfacePlugin, "--out", "{dir}/out" },
            qvhost::kExitLibrary, "has no camera discovery interface" },
        { "params with a library that does not load", { "params", "--plugin", "/nonexistent/x.so", "--camera", "1" },
            qvhost::kExitLibrary, "qvhost: cannot load /nonexistent/x.so" },
        { "malformed state file", { "run", "--out", "{dir}/out", "--state", "{dir}/bad.json" }, qvhost::kExitState,
            "qvhost: the state file {dir}/bad.json is malformed" },
        { "unreadable state file", { "run", "--out", "{dir}/out", "--state", "{dir}" }, qvhost::kExitState,
            "qvhost: cannot read the state file {dir}" },
        { "output folder under a file", { "run", "--out", "{dir}/bad.json/out", "--state", "{dir}/state.json" },
            qvhost::kExitOutput, "qvhost: cannot write to the output folder {dir}/bad.json/out" },
        { "output folder that is a file", { "run", "--out", "{dir}/bad.json" }, qvhost::kExitOutput,
            "qvhost: cannot write to the output folder {dir}/bad.json" },
        { "params with a text no screen should show", { "params", "--camera", "1", "--set", "osdText=\x1b[2J" },
            qvhost::kExitUsage, "qvhost: --set osdText: the value holds a control character" },
        { "another name for the console without credentials",
            { "run", "--out", "{dir}/out", "--http", "1", "--allow-host", "console.example" }, qvhost::kExitUsage,
            "--allow-host needs --auth" },
        { "unknown option", { "run", "--frobnicate" }, qvhost::kExitUsage, "--frobnicate" },
        { "no command", {}, qvhost::kExitUsage, "A subcommand is required" },
        { "params without a camera", { "params" }, qvhost::kExitUsage, "--camera" },
        { "onvif without the RTSP gateway",
            { "run", "--out", "{dir}/out", "--state", "{dir}/state.json", "--onvif", "8000" }, qvhost::kExitUsage,
            "qvhost: --onvif needs the RTSP gateway (--rtsp PORT)" },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::ofstream(dir / "bad.json") << "{ not json";
        HostProcess host(kQvhost, inFolder(c.args, dir.path()));
        EXPECT_EQ(host.wait(30s), c.exitCode) << host.output();
        EXPECT_NE(host.output().find(inFolder({ c.message }, dir.path())[0]), std::string::npos) << host.output();
    }
}

TEST(QvhostErrors, AMalformedStateFileIsKeptAsideAndNotOverwritten)
{
    TempFolder dir;
    const std::string text = "{ \"version\": 1, \"cameras\": [ oops";
    std::ofstream(dir / "state.json") << text;
    HostProcess host(kQvhost, { "run", "--out", dir / "out", "--state", dir / "state.json", "--seconds", "1" });
    ASSERT_EQ(host.wait(30s), qvhost::kExitState) << host.output();
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("state.json.malformed-", 0) != 0)
            continue;
        ++kept;
        std::ifstream in(entry.path());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        EXPECT_NE(host.output().find(entry.path().string()), std::string::npos) << host.output();
    }
    EXPECT_EQ(kept, 1);
}

TEST(QvhostErrors, TheProductionLibraryWithoutReceiversNamesTheDeviceFolder)
{
    if (!qvhost::receiverNodes().empty())
        GTEST_SKIP() << "this machine has receivers";
    TempFolder dir;
    for (const char* command : { "run", "params" }) {
        SCOPED_TRACE(command);
        std::vector<std::string> args { command, "--plugin", kProductionPlugin };
        if (std::string(command) == "run")
            args.insert(args.end(), { "--out", dir / "out" });
        else
            args.insert(args.end(), { "--camera", "466" });
        HostProcess host(kQvhost, args);
        EXPECT_EQ(host.wait(30s), qvhost::kExitNoReceivers) << host.output();
        EXPECT_NE(host.output().find("qvhost: no receiver nodes (usb-it930x*) in /dev"), std::string::npos)
            << host.output();
    }
}

TEST(QvhostErrors, ACameraThatNeverAppearsEndsTheParamsCommand)
{
    HostProcess host(
        kQvhost, { "params", "--plugin", kSimPlugin, "--camera", "999", "--wait", "2" }, simEnvironment("/dev/null"));
    EXPECT_EQ(host.wait(60s), qvhost::kExitCameraNotFound) << host.output();
    EXPECT_NE(host.output().find("qvhost: camera 999 did not appear within 2 s"), std::string::npos) << host.output();
}

TEST(QvhostErrors, HelpListsTheExitCodes)
{
    HostProcess host(kQvhost, { "--help" });
    EXPECT_EQ(host.wait(30s), qvhost::kExitOk);
    for (const char* line : { "Exit codes:", "  3    the plug-in library", "  130  a second Ctrl-C" })
        EXPECT_NE(host.output().find(line), std::string::npos) << line << "\n" << host.output();
}

} // namespace
