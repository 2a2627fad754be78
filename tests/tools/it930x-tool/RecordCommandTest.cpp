// `record RX --channel N --seconds S FILE`: the stream of a channel into a
// file of whole packets that an emulated transmitter replays with the same
// transmitter id and frames.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/support/TsAnalyzer.h"
#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class RecordCommand : public test::ToolFixture { };

TEST_F(RecordCommand, RecordingReplaysWithTheSameTransmitterAndFrames)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    const std::string recording = scratch("air.ts");
    const Run recorded = tool({ "record", "0", "--channel", "0", "--seconds", "3", recording });
    ASSERT_TRUE(recorded.is(ExitCode::Ok)) << recorded.err;
    EXPECT_NE(recorded.out.find("receiver 0: recorded 3.0 s of channel 0 (177 MHz) to " + recording), std::string::npos)
        << recorded.out;
    const std::vector<uint8_t> bytes = fileBytes(recording);
    ASSERT_GT(bytes.size(), 0u);
    EXPECT_EQ(bytes.size() % 188, 0u);
    const test::TsAnalyzer original(bytes);
    EXPECT_EQ(original.fault(), "");
    const std::vector<int64_t> recordedFrames = original.pts(0x111);
    ASSERT_GT(recordedFrames.size(), 30u);

    // Another transmitter on another channel plays the file as its output.
    airspace->remove(466);
    auto player = transmitter(900, 2, { { 0, 90 } }, false);
    player->setReplay(recording, true);

    const Run scan = tool({ "scan", "0", "--channels", "2", "--json" });
    ASSERT_TRUE(scan.is(ExitCode::Ok)) << scan.err;
    EXPECT_EQ(nlohmann::json::parse(scan.out)["channels"][0]["transmitters"], nlohmann::json::array({ 466 }));

    const std::string again = scratch("replayed.ts");
    ASSERT_TRUE(tool({ "record", "0", "--channel", "2", "--seconds", "2", again }).is(ExitCode::Ok));
    const std::vector<int64_t> replayedFrames = test::TsAnalyzer(fileBytes(again)).pts(0x111);
    ASSERT_GT(replayedFrames.size(), 20u);
    for (const int64_t pts : replayedFrames)
        EXPECT_NE(std::find(recordedFrames.begin(), recordedFrames.end(), pts), recordedFrames.end()) << pts;
}

TEST_F(RecordCommand, FailuresLeaveNoRecording)
{
    plug(0);
    transmitter(466, 0, { { 0, 90 } });
    const std::string file = scratch("never.ts");
    const Failure failures[] = {
        { "no lock", { "record", "0", "--channel", "1", "--seconds", "1", file }, ExitCode::NoLock,
            "receiver 0: no lock on channel 1 (189 MHz)" },
        { "a folder that does not exist", { "record", "0", "--channel", "0", "--seconds", "1", "/nonexistent/air.ts" },
            ExitCode::FileError, "cannot write /nonexistent/air.ts: No such file or directory" },
        { "no duration", { "record", "0", "--channel", "0", file }, ExitCode::Usage, "--seconds is required" },
        { "no file", { "record", "0", "--channel", "0", "--seconds", "1" }, ExitCode::Usage, "FILE is required" },
    };
    for (const Failure& failure : failures) {
        expectFailure(failure);
        EXPECT_TRUE(fileBytes(file).empty());
    }
}

} // namespace
