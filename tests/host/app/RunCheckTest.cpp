// qvhost check-config and qvhost run refuse the same files with the same
// lines, every mistake of a file at once with its line; run stops before it
// loads the plug-in. A file check-config passes starts.

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(RunCheck, CheckConfigRefusesWhatRunRefusesWithTheSameLines)
{
    TempFolder dir;
    std::ofstream(dir / "auth") << "admin:secret\n";
    ::chmod((dir / "auth").c_str(), 0600);
    std::ofstream(dir / "open-auth") << "admin:secret\n";
    ::chmod((dir / "open-auth").c_str(), 0644);
    std::ofstream(dir / "key") << "not a key";
    ::chmod((dir / "key").c_str(), 0600);
    std::filesystem::copy_file(kSimPlugin, dir / "open-plugin.so");
    ::chmod((dir / "open-plugin.so").c_str(), 0757);
    std::ofstream(dir / "open-hook") << "#!/bin/sh\n";
    ::chmod((dir / "open-hook").c_str(), 0757);

    struct Case {
        const char* name;
        std::string text; // after the folders; {dir} is the test's folder, {port} a free port
        int runExit;
        std::vector<std::string> lines; // after "qvhost: {file}:"
    };
    const std::vector<Case> cases = {
        { "onvif without rtsp", "onvif = 8000\n", qvhost::kExitUsage,
            { "3: key \"onvif\" needs the RTSP gateway (rtsp = PORT)" } },
        { "allow-host without auth", "http = {port}\nallow-host = [\"site\"]\n", qvhost::kExitUsage,
            { "4: key \"allow-host\" needs auth: without credentials the console answers only for its own "
              "address" } },
        { "repeated ONVIF tokens without credentials",
            "rtsp = {port}\nonvif = {port2}\nonvif-accept-repeated-tokens = true\n", qvhost::kExitUsage,
            { "5: key \"onvif-accept-repeated-tokens\" needs onvif and auth: it loosens the check of the ONVIF "
              "tokens they ask for" } },
        { "an auth file that does not exist", "http = {port}\nauth = \"{dir}/none\"\n", qvhost::kExitUsage,
            { "4: key \"auth\": {dir}/none: No such file or directory" } },
        { "an auth file every user reads", "http = {port}\nauth = \"{dir}/open-auth\"\n", qvhost::kExitUsage,
            { "4: key \"auth\": {dir}/open-auth is readable by every user; chmod o-rw it first" } },
        { "TLS files that do not exist", "http = {port}\ntls-cert = \"{dir}/none.pem\"\ntls-key = \"{dir}/none.key\"\n",
            qvhost::kExitUsage,
            { "4: key \"tls-cert\": {dir}/none.pem: No such file or directory",
                "5: key \"tls-key\": {dir}/none.key: No such file or directory" } },
        { "a certificate without its key", "http = {port}\ntls-cert = \"{dir}/key\"\n", qvhost::kExitUsage,
            { "4: keys \"tls-cert\" and \"tls-key\" go together" } },
        { "a plug-in that does not exist", "plugin = \"{dir}/none.so\"\n", qvhost::kExitLibrary,
            { "3: key \"plugin\": cannot load {dir}/none.so: No such file or directory" } },
        { "a plug-in every user may change", "plugin = \"{dir}/open-plugin.so\"\n", qvhost::kExitLibrary,
            { "3: key \"plugin\": cannot load {dir}/open-plugin.so: it is writable by every user; chmod o-w it "
              "first" } },
        { "an event command that does not exist", "on-event = \"{dir}/none\"\n", qvhost::kExitUsage,
            { "3: key \"on-event\": cannot run {dir}/none: No such file or directory" } },
        { "an event command every user may change", "on-event = \"{dir}/open-hook\"\n", qvhost::kExitUsage,
            { "3: key \"on-event\": cannot run {dir}/open-hook: it is writable by every user; chmod o-w it first" } },
        { "event arguments without their command", "on-event-arg = [\"-sS\"]\n", qvhost::kExitUsage,
            { "3: key \"on-event-arg\" needs on-event" } },
        { "every mistake at once, in the file's order",
            "seconds = \"ten\"\nonvif = 8000\nbogus = 1\nauth = \"{dir}/none\"\nrtsp = 70000\n", qvhost::kExitUsage,
            { "3: key \"seconds\" must be an integer", "5: unknown key \"bogus\"",
                "7: key \"rtsp\": --rtsp: Value 70000 not in range 1 to 65535",
                "4: key \"onvif\" needs the RTSP gateway (rtsp = PORT)",
                "6: key \"auth\": {dir}/none: No such file or directory" } },
        { "a good file", "seconds = 1\n", qvhost::kExitOk, {} },
        { "a good file with an event command",
            "seconds = 1\non-event = \"true\"\non-event-arg = [\"-sS\", \"two words\"]\non-event-timeout = 2.5\n",
            qvhost::kExitOk, {} },
        { "a good file with the servers and their credentials",
            "seconds = 1\nhttp = {port}\nrtsp = {port2}\nauth = \"{dir}/auth\"\nallow-host = [\"site\"]\n",
            qvhost::kExitOk, {} },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string file = dir / ("case" + std::to_string(i) + ".toml");
        const std::string folders = "out = \"" + dir / ("out" + std::to_string(i)) + "\"\nstate = \"\"\n";
        std::string text
            = replaced(replaced(folders + c.text, "{dir}", dir.path()), "{port}", std::to_string(freeLoopbackPort()));
        text = replaced(text, "{port2}", std::to_string(freeLoopbackPort()));
        std::ofstream(file) << text;

        HostProcess check(kQvhost, { "check-config", file });
        const auto checked = check.wait(30s);
        HostProcess run(kQvhost, { "run", "--config", file }, simEnvironment(dir / "report"));
        EXPECT_EQ(run.wait(60s), c.runExit) << run.output();
        if (c.lines.empty()) {
            EXPECT_EQ(checked, qvhost::kExitOk) << check.output();
            EXPECT_EQ(qvhostLines(check.output()), "qvhost: " + file + " is a valid configuration\n");
            EXPECT_NE(run.output().find("qvhost: recordings, snapshots and summary in"), std::string::npos)
                << run.output();
            continue;
        }
        EXPECT_EQ(checked, qvhost::kExitUsage) << check.output();
        std::string expected;
        for (const std::string& line : c.lines)
            expected += "qvhost: " + file + ":" + replaced(line, "{dir}", dir.path()) + "\n";
        EXPECT_EQ(qvhostLines(check.output()), expected);
        // The same lines, and nothing started.
        EXPECT_EQ(qvhostLines(run.output()), expected);
        EXPECT_EQ(run.output().find("REZ930"), std::string::npos) << run.output();
    }
}

} // namespace
