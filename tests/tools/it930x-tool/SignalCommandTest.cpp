// `signal RX --channel N`: a report a second with the signal and its rolling
// figures, the packet rates, and the continuity and transport errors a
// damaged link leaves per PID; the bar form for aiming an antenna.

#include <algorithm>
#include <csignal>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/tools/it930x-tool/ToolFixture.h"
#include "tools/it930x-tool/Interrupt.h"

namespace {

using namespace ite;
using tool::ExitCode;

class SignalCommand : public test::ToolFixture {
protected:
    // The JSON reports of `signal` over a link with these faults.
    std::vector<nlohmann::json> reports(double loss, double errors, int seconds)
    {
        auto tx = transmitter(466, 0, {});
        sim::Link link;
        link.packetLoss = loss;
        link.bitErrors = errors;
        tx->setLink(0, link);
        const Run run = tool({ "signal", "0", "--channel", "0", "--seconds", std::to_string(seconds), "--json" });
        EXPECT_TRUE(run.is(ExitCode::Ok)) << run.err;
        airspace->remove(466);
        return jsonLines(run.out);
    }

    // One report a line.
    static std::vector<nlohmann::json> jsonLines(const std::string& out)
    {
        std::vector<nlohmann::json> lines;
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    static nlohmann::json pid(const nlohmann::json& report, int number)
    {
        for (const nlohmann::json& entry : report["pids"]) {
            if (entry["pid"] == number)
                return entry;
        }
        return {};
    }
};

TEST_F(SignalCommand, ReportsOnceASecondWithTheRatePerPid)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    const Run run = tool({ "signal", "0", "--channel", "0", "--seconds", "3" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    for (const char* line :
        { "   1 s  receiver 0  channel 0 (177/6 MHz)  lock yes  signal yes  strength 90  quality 100  "
          "last 1 s: strength min 90 mean 90.0 max 90, quality min 100 mean 100.0 max 100, "
          "signal 100%  ",
            "   2 s  receiver 0", "   3 s  receiver 0", "  PID     PACKETS/S  PACKETS  CC ERRORS  TRANSPORT ERRORS\n",
            "  0x0111  " })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_EQ(run.out.find("   4 s"), std::string::npos) << run.out;
}

TEST_F(SignalCommand, CountsTheErrorsOfTheLinkOnTheirPid)
{
    plug(0);
    struct Case {
        const char* what;
        double loss;
        double errors;
        bool continuityErrors;
        bool transportErrors;
    };
    const Case cases[] = {
        { "a clean link", 0, 0, false, false },
        { "packets lost", 0.05, 0, true, false },
        { "packets damaged", 0, 0.05, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<nlohmann::json> lines = reports(c.loss, c.errors, 2);
        ASSERT_EQ(lines.size(), 2u);
        const nlohmann::json& last = lines.back();
        EXPECT_EQ(last["receiver"], 0);
        EXPECT_EQ(last["locked"], true);
        EXPECT_GT(last["packetsPerSecond"].get<int>(), 100);
        const nlohmann::json video = pid(last, 0x111);
        ASSERT_FALSE(video.is_null()) << last.dump();
        EXPECT_GT(video["packetsPerSecond"].get<int>(), 0);
        EXPECT_EQ(video["continuityErrors"].get<int>() > 0, c.continuityErrors) << video.dump();
        EXPECT_EQ(video["transportErrors"].get<int>() > 0, c.transportErrors) << video.dump();
    }
}

TEST_F(SignalCommand, ShowsTheLockAndSignalGoingAway)
{
    const auto node = plug(0);
    auto tx = transmitter(466, 0, { { 0, 90 } });
    // Fading from the tool's tuning on, however long its start took: still
    // there at the first report, gone by the middle of the third's second.
    std::thread fader([&] {
        if (eventually([&] { return node->state().tunings > 0; }))
            tx->fade(0, 0, std::chrono::milliseconds(2500));
    });
    const Run run = tool({ "signal", "0", "--channel", "0", "--seconds", "3", "--json" });
    fader.join();
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    const std::vector<nlohmann::json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines.front()["locked"], true);
    EXPECT_EQ(lines.back()["locked"], false);
    EXPECT_EQ(lines.back()["present"], false);
    EXPECT_EQ(lines.back()["strength"], 0);
}

TEST_F(SignalCommand, RollingFiguresFollowTheLastReportsOfTheWindow)
{
    const auto node = plug(0);
    auto tx = transmitter(466, 0, { { 0, 90 } });
    // From 90 to 0 over five of the tool's seconds, from its tuning on.
    std::thread fader([&] {
        if (eventually([&] { return node->state().tunings > 0; }))
            tx->fade(0, 0, std::chrono::milliseconds(5000));
    });
    const Run run = tool({ "signal", "0", "--channel", "0", "--count", "6", "--window", "3", "--json" });
    fader.join();
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    const std::vector<nlohmann::json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    std::vector<unsigned int> strengths;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& line = lines[i];
        strengths.push_back(line["strength"].get<unsigned int>());
        EXPECT_EQ(line["channelLabel"], "0 (177/6 MHz)");
        const nlohmann::json& rolling = line["rolling"];
        // Over the last three reports at most, this one included.
        const std::size_t first = i >= 2 ? i - 2 : 0;
        const auto window = std::vector<unsigned int>(strengths.begin() + static_cast<long>(first), strengths.end());
        EXPECT_EQ(rolling["reports"], window.size());
        EXPECT_EQ(rolling["strength"]["min"], *std::min_element(window.begin(), window.end())) << line.dump();
        EXPECT_EQ(rolling["strength"]["max"], *std::max_element(window.begin(), window.end())) << line.dump();
        double sum = 0;
        for (const unsigned int s : window)
            sum += s;
        EXPECT_NEAR(rolling["strength"]["mean"].get<double>(), sum / static_cast<double>(window.size()), 1e-9);
        std::size_t present = 0;
        for (std::size_t j = first; j <= i; ++j)
            present += lines[j]["present"].get<bool>();
        EXPECT_NEAR(rolling["presentShare"].get<double>(),
            static_cast<double>(present) / static_cast<double>(window.size()), 1e-9);
    }
    EXPECT_GT(strengths.front(), 0u) << run.out;
    EXPECT_EQ(lines.back()["strength"], 0) << run.out;
    EXPECT_EQ(lines.back()["present"], false) << run.out;
}

TEST_F(SignalCommand, TheBarFormShowsTheSignalAloneOnALineAReport)
{
    plug(0);
    transmitter(466, 0, { { 0, 80 } });
    const Run run = tool({ "signal", "0", "--channel", "0", "--count", "2", "--bar" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    // Not a terminal: one line each, nothing drawn in place.
    EXPECT_EQ(run.out,
        "receiver 0  channel 0 (177/6 MHz)  signal yes  strength  80 [################----] min 80 mean 80.0 max 80  "
        "quality 100 [####################] min 100 mean 100.0 max 100  (last 1 s)\n"
        "receiver 0  channel 0 (177/6 MHz)  signal yes  strength  80 [################----] min 80 mean 80.0 max 80  "
        "quality 100 [####################] min 100 mean 100.0 max 100  (last 2 s)\n");
    EXPECT_TRUE(tool({ "signal", "0", "--channel", "0", "--bar", "--json" }).is(ExitCode::Usage));
}

TEST_F(SignalCommand, CtrlCEndsARunWithoutTimeLimit)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    // Ctrl-C a few seconds of the fast clock into the run.
    std::thread user([this] {
        fastClock.sleepFor(std::chrono::seconds(2));
        std::raise(SIGINT);
    });
    const Run run = tool({ "signal", "0", "--channel", "0" });
    user.join();
    tool::Interrupt::reset();
    EXPECT_TRUE(run.is(ExitCode::Ok)) << run.err;
    EXPECT_NE(run.out.find("   1 s  receiver 0"), std::string::npos) << run.out;
}

TEST_F(SignalCommand, NoLockOnAnEmptyChannel)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    const Run run = tool({ "signal", "0", "--channel", "4", "--seconds", "1" });
    EXPECT_TRUE(run.is(ExitCode::NoLock));
    EXPECT_NE(run.err.find("receiver 0: no lock on channel 4 (225 MHz)"), std::string::npos) << run.err;
}

} // namespace
