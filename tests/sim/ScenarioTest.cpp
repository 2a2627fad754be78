// Scenario files: what they declare, the errors they report, and how the
// emulator comes up from the environment.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/Emulator.h"
#include "sim/Scenario.h"

namespace {

using ite::sim::Emulator;
using ite::sim::Scenario;

Scenario parse(const std::string& text, const std::string& baseDir = ".")
{
    std::istringstream in(text);
    return Scenario::parse(in, baseDir);
}

class ScenarioFiles : public ::testing::Test {
protected:
    // Brought up before the test sets the variable, so only the test's own
    // call loads its scenario.
    void SetUp() override { Emulator::instance(); }
    void TearDown() override
    {
        for (const auto& path : written_)
            std::remove(path.c_str());
        ::unsetenv(Emulator::kScenarioVariable);
        Emulator::instance().reset();
    }

    // Tests run in parallel processes: every file is this process's own.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = ::testing::TempDir() + "it930x_" + std::to_string(::getpid()) + "_" + name;
        std::ofstream(path, std::ios::binary) << content;
        written_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> written_;
};

TEST(Scenario, ReceiversAndWhatTheyHear)
{
    const Scenario scenario = parse("# two sticks\n"
                                    "receiver 3\n"
                                    "  hear 177000 strength 85 quality 60\r\n"
                                    "  hear 189000 bandwidth 8000 # a comment\n"
                                    "\n"
                                    "receiver 0\n");
    EXPECT_TRUE(scenario.errors.empty()) << scenario.errors.front();
    ASSERT_EQ(scenario.receivers.size(), 2u);
    const auto& three = scenario.receivers[0];
    EXPECT_EQ(three.id, 3);
    ASSERT_EQ(three.broadcasts.size(), 2u);
    EXPECT_EQ(three.broadcasts[0].frequencyKHz, 177000u);
    EXPECT_EQ(three.broadcasts[0].signal.strength, 85);
    EXPECT_EQ(three.broadcasts[0].signal.quality, 60);
    EXPECT_EQ(three.broadcasts[0].bandwidthKHz, 6000);
    EXPECT_EQ(three.broadcasts[1].bandwidthKHz, 8000);
    EXPECT_EQ(three.broadcasts[1].signal.strength, 90) << "default";
    EXPECT_TRUE(three.broadcasts[1].file.empty());
    EXPECT_EQ(scenario.receivers[1].id, 0);
    EXPECT_TRUE(scenario.receivers[1].broadcasts.empty());
}

TEST(Scenario, BadLinesAreSkippedAndReported)
{
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        { "hear 177000\n", "line 1: 'hear' before any 'receiver'" },
        { "receiver\n", "line 1: expected 'receiver <id 0 to 65535>'" },
        { "receiver 65536\n", "line 1: expected 'receiver <id 0 to 65535>'" },
        { "receiver -1\n", "line 1: expected 'receiver <id 0 to 65535>'" },
        { "receiver 1\nreceiver 1\n", "line 2: receiver 1 given twice" },
        { "receiver 1\nhear\n", "line 2: expected 'hear <frequency in kHz>'" },
        { "receiver 1\nhear 0\n", "line 2: expected 'hear <frequency in kHz>'" },
        { "receiver 1\n\nhear 177000 strength 101\n", "line 3: bad value '101' for strength" },
        { "receiver 1\nhear 177000 quality x\n", "line 2: bad value 'x' for quality" },
        { "receiver 1\nhear 177000 strength\n", "line 2: 'strength' needs a value" },
        { "receiver 1\nhear 177000 colour 5\n", "line 2: unknown word 'colour'" },
        { "receiver 1\nhear 177000 file /nonexistent/x.ts\n", "line 2: bad value '/nonexistent/x.ts' for file" },
        { "transmitter 5\n", "line 1: unknown word 'transmitter'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Scenario scenario = parse(c.text);
        ASSERT_EQ(scenario.errors.size(), 1u);
        EXPECT_EQ(scenario.errors[0], c.error);
    }
    const Scenario partly = parse("receiver 1\nhear 177000 strength 101\nhear 189000\n");
    ASSERT_EQ(partly.receivers.size(), 1u);
    ASSERT_EQ(partly.receivers[0].broadcasts.size(), 1u) << "the good line stays";
    EXPECT_EQ(partly.receivers[0].broadcasts[0].frequencyKHz, 189000u);
}

TEST_F(ScenarioFiles, FileNamesAreRelativeToTheScenario)
{
    const std::string ts = write("air.ts", std::string(188, 'G'));
    const std::string name = ts.substr(ts.rfind('/') + 1);
    const Scenario scenario = Scenario::load(write("air.scenario", "receiver 0\nhear 177000 file " + name + " loop\n"));
    ASSERT_TRUE(scenario.errors.empty()) << scenario.errors.front();
    const auto& broadcast = scenario.receivers.at(0).broadcasts.at(0);
    EXPECT_EQ(broadcast.file, ts);
    EXPECT_TRUE(broadcast.loop);
}

TEST_F(ScenarioFiles, BuiltInWithoutTheVariable)
{
    ::unsetenv(Emulator::kScenarioVariable);
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(Emulator::instance().receiverIds(), (std::vector<uint16_t> { 0, 1 }));
    for (const uint16_t id : { 0, 1 }) {
        const auto air = Emulator::instance().receiver(id)->air();
        EXPECT_FALSE(air->signal(177000, 6000)) << "nothing on the air yet";
    }
}

TEST_F(ScenarioFiles, TheVariableNamesTheFile)
{
    ::setenv(Emulator::kScenarioVariable, write("env.scenario", "receiver 7\nhear 213000 strength 71\n").c_str(), 1);
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(Emulator::instance().receiverIds(), std::vector<uint16_t> { 7 });
    const auto signal = Emulator::instance().receiver(7)->air()->signal(213000, 6000);
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->strength, 71);
}

TEST_F(ScenarioFiles, ErrorsGoToStandardError)
{
    const std::string path = write("bad.scenario", "receiver 2\nbogus\n");
    ::setenv(Emulator::kScenarioVariable, path.c_str(), 1);
    ::testing::internal::CaptureStderr();
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(), "it930x sim: scenario " + path + ": line 2: unknown word 'bogus'\n");
    EXPECT_EQ(Emulator::instance().receiverIds(), std::vector<uint16_t> { 2 });

    ::setenv(Emulator::kScenarioVariable, "/nonexistent/it930x.scenario", 1);
    ::testing::internal::CaptureStderr();
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "it930x sim: scenario /nonexistent/it930x.scenario: cannot be read; using the built-in scenario\n");
    EXPECT_EQ(Emulator::instance().receiverIds(), (std::vector<uint16_t> { 0, 1 }));
}

} // namespace
