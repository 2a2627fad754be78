// Scenario files: what they declare, the errors they report, and how the
// emulator comes up from the environment.

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/Emulator.h"
#include "sim/Scenario.h"

namespace {

using ite::sim::Emulator;
using ite::sim::Scenario;

// Wraps the text in a stream, so the grammar tests need no scenario file on disk. None of them
// passes a baseDir, so the current directory stands for it.
Scenario parse(const std::string& text, const std::string& baseDir = ".")
{
    std::istringstream in(text);
    return Scenario::parse(in, baseDir);
}

// The emulator is one instance per process and the variable belongs to the whole process, so both
// outlive a test. The fixture removes the test's files and puts variable and emulator back, or the
// next test in the same process would start with this one's receivers.
class ScenarioFiles : public ::testing::Test {
protected:
    // Brought up before the test sets the variable, so only the test's own
    // call loads its scenario.
    void SetUp() override { Emulator::instance(); }
    void TearDown() override
    {
        // The result of each removal is ignored, so a file that is already gone does not fail the
        // test.
        for (const auto& path : written_)
            std::remove(path.c_str());
        ::unsetenv(Emulator::kScenarioVariable);
        Emulator::instance().reset();
    }

    // Tests run in parallel processes: every file is this process's own.
    std::string write(const std::string& name, const std::string& content)
    {
        // The name is joined on directly, which relies on TempDir() ending in a separator. Writing
        // twice under one name in a test replaces the first content.
        const std::string path = ::testing::TempDir() + "it930x_" + std::to_string(::getpid()) + "_" + name;
        // The unnamed stream closes at the end of this statement, so the content is on disk before
        // the path is returned. Binary mode keeps line ends and odd bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        written_.push_back(path);
        return path;
    }

private:
    // Paths for TearDown to remove. GoogleTest builds a new fixture object for each test, so the
    // list starts empty.
    std::vector<std::string> written_;
};

TEST(Scenario, ReceiversAndWhatTheyHear)
{
    // One text covers what the parser must pass over: a comment line, indentation, a CRLF line
    // end, a comment after values and a blank line.
    const Scenario scenario = parse("# two sticks\n"
                                    "receiver 3\n"
                                    "  hear 177000 strength 85 quality 60\r\n"
                                    "  hear 189000 bandwidth 8000 # a comment\n"
                                    "\n"
                                    "receiver 0\n");
    // The streamed message is evaluated only when the expectation fails, that is, when errors has
    // an element. That is why front() on the empty vector is never reached.
    EXPECT_TRUE(scenario.errors.empty()) << scenario.errors.front();
    ASSERT_EQ(scenario.receivers.size(), 2u);
    const auto& three = scenario.receivers[0];
    EXPECT_EQ(three.id, 3);
    ASSERT_EQ(three.broadcasts.size(), 2u);
    EXPECT_EQ(three.broadcasts[0].frequencyKHz, 177000u);
    EXPECT_EQ(three.broadcasts[0].signal.strength, 85);
    EXPECT_EQ(three.broadcasts[0].signal.quality, 60);
    // The first 'hear' line names no bandwidth, so 6000 is the default; the 8000 of the second
    // line applies to that line alone.
    EXPECT_EQ(three.broadcasts[0].bandwidthKHz, 6000);
    EXPECT_EQ(three.broadcasts[1].bandwidthKHz, 8000);
    EXPECT_EQ(three.broadcasts[1].signal.strength, 90) << "default";
    EXPECT_TRUE(three.broadcasts[1].file.empty());
    // Receivers keep the order of the file: 3 comes before 0 and nothing is sorted by id.
    EXPECT_EQ(scenario.receivers[1].id, 0);
    EXPECT_TRUE(scenario.receivers[1].broadcasts.empty());
}

TEST(Scenario, BadLinesAreSkippedAndReported)
{
    const std::string kFaultError = "line 2: expected 'fault gone|silent', 'fault rc-loss|rc-damage|request-loss <0 "
                                    "to 1>', 'fault unanswered <code>|all' or 'fault return-code <0 to 255> [for "
                                    "<code>]'";
    // Covers both a missing password and one of 21 bytes, a single byte over the limit.
    const std::string kCredentialsError
        = "line 2: expected 'credentials <user name> <password>', each of 20 bytes at most";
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
        { "satellite 5\n", "line 1: unknown word 'satellite'" },
        // Words of the file are shown escaped and cut: they cannot drive
        // the terminal nor flood it.
        { "satellite\x1b[2J\x9b\\ 5\n", "line 1: unknown word 'satellite\\x1b[2J\\x9b\\x5c'" },
        { "receiver 1\nhear 177000 file " + std::string(200000, 'a') + "\n",
            "line 2: bad value '" + std::string(60, 'a') + "...' for file" },
        { "transmitter 5\n", "line 1: expected 'transmitter <id 0 to 65535> channel <0 to 15>'" },
        { "transmitter 5 channel 16\n", "line 1: expected 'transmitter <id 0 to 65535> channel <0 to 15>'" },
        { "transmitter 5 channel 1\ntransmitter 5 channel 2\n", "line 2: transmitter 5 given twice" },
        { "transmitter 5 channel 1 strength 90 loss 2\n", "line 1: bad value '2' for loss" },
        { "transmitter 5 channel 1 colour 3\n", "line 1: unknown word 'colour'" },
        { "heard-by 0\n", "line 1: 'heard-by' before any 'transmitter'" },
        { "transmitter 5 channel 1\nheard-by x\n", "line 2: expected 'heard-by <receiver id>'" },
        { "transmitter 5 channel 1\nheard-by 0 errors\n", "line 2: 'errors' needs a value" },
        { "transmitter 5 channel 1\nvideo 0x111\n", "line 2: expected 'video <pid> <file>' or 'video none'" },
        { "transmitter 5 channel 1\nvideo 0x111 /nonexistent/x.ts\n",
            "line 2: bad value '/nonexistent/x.ts' for video" },
        { "transmitter 5 channel 1\nreplay /nonexistent/x.ts\n", "line 2: bad value '/nonexistent/x.ts' for replay" },
        { "transmitter 5 channel 1\nrc-period soon\n", "line 2: expected 'rc-period <milliseconds>'" },
        { "transmitter 5 channel 1\nfault rc-loss 1.5\n", kFaultError },
        { "transmitter 5 channel 1\nfault gone now\n", kFaultError },
        { "transmitter 5 channel 1\nfault return-code 1 for\n", kFaultError },
        { "transmitter 5 channel 1\nfault return-code 1 to 0x0101\n", kFaultError },
        { "transmitter 5 channel 1\nfault unanswered some\n", kFaultError },
        { "credentials a b\n", "line 1: 'credentials' before any 'transmitter'" },
        { "transmitter 5 channel 1\ncredentials user\n", kCredentialsError },
        { "transmitter 5 channel 1\ncredentials user 123456789012345678901\n", kCredentialsError },
        { "pacing slow\n", "line 1: expected 'pacing realtime' or 'pacing fast'" },
        { "overlap\n", "line 1: expected 'overlap mixed' or 'overlap strongest'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Scenario scenario = parse(c.text);
        // A bad line must give one error and no follow-ups. The assertion also guards the index
        // below; when it fails, the remaining cases are not run.
        ASSERT_EQ(scenario.errors.size(), 1u);
        EXPECT_EQ(scenario.errors[0], c.error);
    }
    const Scenario partly = parse("receiver 1\nhear 177000 strength 101\nhear 189000\n");
    ASSERT_EQ(partly.receivers.size(), 1u);
    ASSERT_EQ(partly.receivers[0].broadcasts.size(), 1u) << "the good line stays";
    EXPECT_EQ(partly.receivers[0].broadcasts[0].frequencyKHz, 189000u);
}

TEST(Scenario, TransmittersWithTheirLinksVideoAndFaults)
{
    // The three transmitters cover the ways a link is given. 466 has only 'heard-by' lines, so no
    // other receiver hears it. 467 has link words on its own line, which apply to every receiver,
    // plus a 'heard-by' that overrides them for receiver 2. 468 has neither and is heard by all at
    // the defaults.
    const Scenario scenario = parse("pacing fast\n"
                                    "overlap strongest\n"
                                    "transmitter 466 channel 3\n"
                                    "  heard-by 0 strength 85 quality 70 loss 0.01 errors 0.5\n"
                                    "  heard-by 1\n"
                                    "  video none\n"
                                    "  rc-period 250\n"
                                    "  fault silent\n"
                                    "  fault rc-damage 0.25\n"
                                    "  fault unanswered 0x0101\n"
                                    "  fault return-code 253\n"
                                    "  fault return-code 7 for 0x0484\n"
                                    "  fault return-code 0 for 0x0001\n"
                                    "  credentials operator 12345678901234567890\n"
                                    "transmitter 467 channel 15 strength 40\n"
                                    "  heard-by 2 strength 10\n"
                                    "  fault unanswered all\n"
                                    "transmitter 468 channel 0\n");
    EXPECT_TRUE(scenario.errors.empty()) << scenario.errors.front();
    EXPECT_EQ(scenario.pacing, ite::sim::Pacing::Fast);
    EXPECT_EQ(scenario.overlap, ite::sim::Overlap::Strongest);
    ASSERT_EQ(scenario.transmitters.size(), 3u);

    const auto& first = scenario.transmitters[0];
    EXPECT_EQ(first.id, 466);
    EXPECT_EQ(first.channel, 3);
    EXPECT_FALSE(first.others) << "only the receivers named hear it";
    ASSERT_EQ(first.links.size(), 2u);
    // Links are keyed by receiver id. at() throws if the id is absent, which fails the test
    // instead of inserting a default link as [] would.
    EXPECT_EQ(first.links.at(0).strength, 85);
    EXPECT_EQ(first.links.at(0).quality, 70);
    EXPECT_DOUBLE_EQ(first.links.at(0).packetLoss, 0.01);
    EXPECT_DOUBLE_EQ(first.links.at(0).bitErrors, 0.5);
    EXPECT_EQ(first.links.at(1).strength, 90) << "default";
    EXPECT_TRUE(first.video.empty());
    EXPECT_EQ(first.rcPeriod, std::chrono::milliseconds(250));
    EXPECT_TRUE(first.faults.silent);
    EXPECT_FALSE(first.faults.gone);
    EXPECT_DOUBLE_EQ(first.faults.rcDamage, 0.25);
    EXPECT_EQ(first.faults.unanswered, std::set<uint16_t> { 0x0101 });
    // The code for all replies and the codes for single commands are kept apart, so the two forms
    // of 'fault return-code' do not overwrite each other. A code of 0 is a real entry: 0x0001
    // stays in the map.
    EXPECT_EQ(first.faults.returnCode, 253);
    EXPECT_EQ(first.faults.returnCodes, (std::map<uint16_t, uint8_t> { { 0x0001, 0 }, { 0x0484, 7 } }));
    EXPECT_FALSE(first.faults.answersNothing);
    EXPECT_EQ(first.account.userName, "operator");
    EXPECT_EQ(first.account.password, "12345678901234567890") << "20 bytes fit";

    const auto& second = scenario.transmitters[1];
    ASSERT_TRUE(second.others) << "the transmitter's line gave every receiver a link";
    EXPECT_EQ(second.others->strength, 40);
    EXPECT_EQ(second.links.at(2).strength, 10);
    // 'unanswered all' sets a flag of its own, whereas a single code goes into the unanswered set.
    EXPECT_TRUE(second.faults.answersNothing);

    const auto& third = scenario.transmitters[2];
    ASSERT_TRUE(third.others) << "heard by everyone";
    EXPECT_EQ(third.others->strength, 90);
    // Leaving out the 'video' line gives the default, while 'video none' gives an empty one, as
    // for the first transmitter.
    EXPECT_EQ(third.video.size(), 2u) << "the default video";
    EXPECT_EQ(third.rcPeriod, std::chrono::milliseconds(1000));
    EXPECT_EQ(third.account.userName, "userName") << "the default account";
    EXPECT_EQ(third.account.password, "qetvbmzx");
}

TEST_F(ScenarioFiles, FileNamesAreRelativeToTheScenario)
{
    // 'G' is 0x47, the sync byte of a transport stream packet, and 188 is the packet length.
    const std::string ts = write("air.ts", std::string(188, 'G'));
    // Cuts the directory off, so the file is found only if the name is resolved against the
    // scenario's own directory and not the one the test runs in.
    const std::string name = ts.substr(ts.rfind('/') + 1);
    const Scenario scenario = Scenario::load(write("air.scenario", "receiver 0\nhear 177000 file " + name + " loop\n"));
    ASSERT_TRUE(scenario.errors.empty()) << scenario.errors.front();
    const auto& broadcast = scenario.receivers.at(0).broadcasts.at(0);
    // The stored name is the resolved path, so a later change of the working directory does not
    // matter.
    EXPECT_EQ(broadcast.file, ts);
    EXPECT_TRUE(broadcast.loop);
}

// The variable is cleared first because the environment the tests run in may have it set. The
// explicit load then has to replace whatever receivers the emulator already had.
TEST_F(ScenarioFiles, BuiltInWithoutTheVariable)
{
    ::unsetenv(Emulator::kScenarioVariable);
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(Emulator::instance().receiverIds(), (std::vector<uint16_t> { 0, 1 }));
    // Transmitters 466 on channel 0 and 467 on channel 1, each heard by
    // both receivers at different strengths.
    const struct {
        uint16_t rxId;
        uint32_t frequencyKHz;
        uint8_t strength;
    } heard[] = { { 0, 177000, 90 }, { 1, 177000, 75 }, { 0, 189000, 80 }, { 1, 189000, 95 } };
    for (const auto& h : heard) {
        const auto signal = Emulator::instance().receiver(h.rxId)->air()->signal(h.frequencyKHz, 6000);
        // An empty signal means nothing is heard at that frequency, so this must stop the test
        // before the signal is dereferenced.
        ASSERT_TRUE(signal) << h.rxId << " at " << h.frequencyKHz;
        EXPECT_EQ(signal->strength, h.strength);
    }
    // Neither built-in transmitter is on this frequency, so the receiver exists but hears nothing
    // there.
    EXPECT_FALSE(Emulator::instance().receiver(0)->air()->signal(201000, 6000));
    EXPECT_EQ(Emulator::instance().airspace()->transmitter(466)->channel(), 0);
    EXPECT_EQ(Emulator::instance().airspace()->pacing(), ite::sim::Pacing::RealTime);
}

// setenv copies its strings, so the temporary path may die with the statement. The final 1 lets it
// replace a value already set.
TEST_F(ScenarioFiles, TheVariableNamesTheFile)
{
    ::setenv(Emulator::kScenarioVariable, write("env.scenario", "receiver 7\nhear 213000 strength 71\n").c_str(), 1);
    Emulator::instance().loadScenarioFromEnvironment();
    // The file replaces the built-in scenario and does not add to it: receivers 0 and 1 are
    // absent.
    EXPECT_EQ(Emulator::instance().receiverIds(), std::vector<uint16_t> { 7 });
    const auto signal = Emulator::instance().receiver(7)->air()->signal(213000, 6000);
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->strength, 71);
}

TEST_F(ScenarioFiles, ErrorsGoToStandardError)
{
    // The two halves show different recoveries. A bad line costs only itself, so receiver 2 still
    // comes up; a file that cannot be read brings up the built-in scenario instead.
    const std::string path = write("bad.scenario", "receiver 2\nbogus\n");
    ::setenv(Emulator::kScenarioVariable, path.c_str(), 1);
    ::testing::internal::CaptureStderr();
    Emulator::instance().loadScenarioFromEnvironment();
    // Fetching the text also ends the capture, which is why the second half starts a new one
    // before it loads.
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(), "it930x sim: scenario " + path + ": line 2: unknown word 'bogus'\n");
    EXPECT_EQ(Emulator::instance().receiverIds(), std::vector<uint16_t> { 2 });

    ::setenv(Emulator::kScenarioVariable, "/nonexistent/it930x.scenario", 1);
    ::testing::internal::CaptureStderr();
    Emulator::instance().loadScenarioFromEnvironment();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "it930x sim: scenario /nonexistent/it930x.scenario: cannot be read; using the built-in scenario\n");
    // Receiver 2 from the first load is gone, so the fallback replaces the earlier scenario too.
    EXPECT_EQ(Emulator::instance().receiverIds(), (std::vector<uint16_t> { 0, 1 }));
}

} // namespace
