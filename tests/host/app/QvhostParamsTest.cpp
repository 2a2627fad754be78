// qvhost params against an emulated transmitter: what it shows comes from
// the description, and writes with a commit reach the transmitter.

#include <fstream>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

TEST(QvhostParams, ShowsTheDescribedParametersAndACommitReachesTheTransmitter)
{
    TempFolder dir;
    HostProcess host(kQvhost,
        { "params", "--plugin", kSimPlugin, "--camera", "466", "--wait", "40", "--set", "osdText=Hello host", "--set",
            "osdDatePos=2 Left-Center", "--set", "channel=3", "--commit" },
        simEnvironment(dir / "report.txt"));
    ASSERT_EQ(host.wait(90s), qvhost::kExitOk) << host.output();
    const std::string& out = host.output();
    for (const char* shown : {
             "[Signal]",
             "[Receiver]",
             "[Camera]",
             "[OSD]",
             "  channel      Channel            Enumeration \"1 (189/6 MHz)\"",
             "choices: 0 (177/6 MHz) | 1 (189/6 MHz)",
             "  present      Signal Presence    Bool        \"true\"  read-only",
             "range: 0 to 100",
             "  txID         Camera ID          Number      \"466\"  read-only",
             "choices: 0 None | 1 Left-Top | 2 Left-Center",
             "qvhost: set osdText = \"Hello host\": ok (0)",
             "qvhost: commit: ok (0)",
         })
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    EXPECT_NE(contentOf(dir / "report.txt").find("transmitter 466 channel 3 osd-text Hello host\n"), std::string::npos)
        << contentOf(dir / "report.txt");
}

TEST(QvhostParams, ARefusedWriteIsReportedWithItsCode)
{
    TempFolder dir;
    HostProcess host(kQvhost,
        { "params", "--plugin", kSimPlugin, "--camera", "466", "--wait", "40", "--set", "present=false", "--set",
            "channel=16", "--set", "nothing=1" },
        simEnvironment(dir / "report.txt"));
    ASSERT_EQ(host.wait(90s), qvhost::kExitParamRefused) << host.output();
    for (const char* line : { "qvhost: set present = \"false\": parameter cannot be written (-40)",
             "qvhost: set channel = \"16\": invalid value (-42)",
             "qvhost: set nothing = \"1\": parameter cannot be written (-40)" })
        EXPECT_NE(host.output().find(line), std::string::npos) << line << "\n" << host.output();
    EXPECT_NE(contentOf(dir / "report.txt").find("transmitter 466 channel 1 "), std::string::npos);
}

} // namespace
