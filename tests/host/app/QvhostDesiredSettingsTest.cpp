// The settings a site set through qvhost params are kept in the state file,
// and qvhost run gives them again to a transmitter that comes back with its
// defaults (a power cycle on the emulator), once per return, and leaves
// alone one that comes back with them; what the plug-in refuses is said once
// per return where anything differs. params --forget drops them.

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/base/ExitCode.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(QvhostDesiredSettings, ATransmitterThatComesBackWithItsDefaultsGetsTheKeptSettingsAgain)
{
    TempFolder dir;
    // Off the air for 5 s, then up again as it came from the factory; later
    // off the air again, coming back with what it had.
    std::ofstream(dir / "air.scenario") << "receiver 0\n"
                                           "transmitter 466 channel 2\n"
                                           "at 12 fault 466 gone for 5\n"
                                           "at 16 reboot 466 defaults\n"
                                           "at 30 fault 466 gone for 5\n";
    std::ofstream(dir / "event") << "#!/bin/sh\ncat >> \"$1\"\n";
    ::chmod((dir / "event").c_str(), 0755);
    const std::string state = dir / "state/cameras.json";
    const std::map<std::string, std::string> env { { "IT930X_SIM_SCENARIO", dir / "air.scenario" } };

    HostProcess params(kQvhost,
        { "params", "--plugin", kSimPlugin, "--camera", "466", "--wait", "40", "--settle", "3", "--state", state,
            "--set", "osdText=Site North", "--set", "osdTextPos=5", "--set", "channel=2", "--commit" },
        env);
    ASSERT_EQ(params.wait(90s), qvhost::kExitOk) << params.output();
    EXPECT_NE(params.output().find(
                  "qvhost: camera 466 keeps in " + state + ": osdText \"Site North\", osdTextPos \"5 Right-Center\""),
        std::string::npos)
        << params.output();

    // An encoder setting as ONVIF would keep it, which this plug-in cannot
    // set: refused, and said so once per return.
    nlohmann::json file = nlohmann::json::parse(contentOf(state));
    ASSERT_EQ(file["cameras"].size(), 1u);
    EXPECT_EQ(file["cameras"][0]["desired"]["params"],
        nlohmann::json({ { "osdText", "Site North" }, { "osdTextPos", "5 Right-Center" } }));
    file["cameras"][0]["desired"]["encoders"] = { { { "width", 640 }, { "height", 360 } } };
    std::ofstream(state) << file.dump();

    auto runEnv = env;
    runEnv["IT930X_SIM_REPORT"] = dir / "report.txt";
    HostProcess run(kQvhost,
        { "run", "--plugin", kSimPlugin, "--state", state, "--out", dir / "out", "--record", "off", "--seconds", "90",
            "--on-event", dir / "event", "--on-event-arg", dir / "events.jsonl" },
        runEnv);
    const std::string applied
        = "qvhost: camera 466: the transmitter came back with other settings; the desired ones "
          "again: osdText \"Site North\" (was \"Camera 466\"), osdTextPos \"5 Right-Center\" (was \"3 Left-Down\")";
    const std::string refused = "qvhost: camera 466: the desired settings were refused, not tried again until the "
                                "transmitter comes back: encoder 0 640x360: not supported (-21)";
    // The third return, and a while for its configuration to be read.
    const std::string found = "[search] Rx 0; Found camera 466 FINAL";
    const auto deadline = std::chrono::steady_clock::now() + 80s;
    while (count(run.output(), found) < 3 && std::chrono::steady_clock::now() < deadline)
        run.waitForOutput(found + "\nnever", 500ms);
    EXPECT_EQ(count(run.output(), found), 3u) << run.output();
    run.waitForOutput("\nnever", 5s);
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(30s), qvhost::kExitOk) << run.output();
    EXPECT_EQ(count(run.output(), applied), 2u) << run.output();
    // Still another resolution at the third return.
    EXPECT_EQ(count(run.output(), refused), 3u) << run.output();
    EXPECT_NE(contentOf(dir / "report.txt").find("transmitter 466 channel 2 osd-text Site North\n"), std::string::npos)
        << contentOf(dir / "report.txt");

    // Each return with other settings is one episode, begun and ended, for
    // the site's command (beside the link's own: the transmitter was gone).
    std::istringstream events(contentOf(dir / "events.jsonl"));
    std::map<std::string, int> episodes;
    for (std::string line; std::getline(events, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["kind"] != "settings_changed")
            continue;
        EXPECT_EQ(event["camera"], "466");
        ++episodes[event["phase"].get<std::string>() + ": " + event["settings"].get<std::string>() + ": "
            + event["cause"].get<std::string>()];
    }
    const std::string some = "osdText, osdTextPos, encoder 0: changed through the desired settings: the transmitter "
                             "came back with other settings: the desired ones applied again, some refused";
    const std::string none = "encoder 0: changed through the desired settings: the transmitter came back with other "
                             "settings: the camera refused the desired ones";
    EXPECT_EQ(episodes,
        (std::map<std::string, int> {
            { "begin: " + some, 2 }, { "end: " + some, 2 }, { "begin: " + none, 1 }, { "end: " + none, 1 } }));

    HostProcess forget(kQvhost, { "params", "--plugin", kSimPlugin, "--camera", "466", "--state", state, "--forget" });
    ASSERT_EQ(forget.wait(30s), qvhost::kExitOk) << forget.output();
    EXPECT_NE(forget.output().find("qvhost: camera 466: the desired settings are forgotten"), std::string::npos)
        << forget.output();
    EXPECT_EQ(contentOf(state).find("desired"), std::string::npos) << contentOf(state);
    EXPECT_NE(contentOf(state).find("\"466\""), std::string::npos);
    HostProcess again(kQvhost, { "params", "--plugin", kSimPlugin, "--camera", "466", "--state", state, "--forget" });
    ASSERT_EQ(again.wait(30s), qvhost::kExitOk) << again.output();
    EXPECT_NE(again.output().find("qvhost: camera 466: no desired settings kept in " + state), std::string::npos);

    HostProcess alone(kQvhost, { "params", "--plugin", kSimPlugin, "--camera", "466", "--forget" });
    EXPECT_EQ(alone.wait(30s), qvhost::kExitUsage) << alone.output();
}

} // namespace
