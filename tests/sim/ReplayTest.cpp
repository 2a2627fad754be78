// A transmitter playing a recorded transport stream as its whole output:
// the file's bytes exactly, once or looped, paced by the recording's own
// clock references.

#include <fstream>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/AirFixture.h"
#include "tests/support/TsAnalyzer.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kRecording = IT930X_TEST_DATA_DIR "/ts/two-streams.ts";

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Replay : public ite::test::AirFixture {
protected:
    void SetUp() override
    {
        AirFixture::SetUp();
        plug(0);
        recording = fileBytes(kRecording);
        // A fatal failure here keeps the test body from running. The body relies on that: it
        // divides by the recording's size to count the passes.
        ASSERT_FALSE(recording.empty());
    }

    Bytes recording;
};

TEST_F(Replay, TheRecordingIsTheWholeOutputOnceOrLooped)
{
    for (const bool loop : { false, true }) {
        SCOPED_TRACE(loop);
        // Takes the previous round's transmitter off the air, so that the looped one does not
        // share it with the one that played once.
        airspace->remove(466);
        const auto tx = transmitter(466, 3, { { 0, 90 } });
        tx->setReplay(kRecording, loop);
        const int fd = capture(0, 3);
        // Asks for three times the file in both rounds: without the loop the output has to end by
        // itself after one pass.
        const Bytes got = read(fd, 3 * recording.size());
        ASSERT_EQ(got.size(), loop ? 3 * recording.size() : recording.size()) << "no RC packets of its own";
        for (std::size_t pass = 0; pass < got.size() / recording.size(); ++pass)
            EXPECT_TRUE(std::equal(
                recording.begin(), recording.end(), got.begin() + static_cast<long>(pass * recording.size())));
        EXPECT_EQ(DTV_DeviceClose(fd), ite::kDtvSuccess);
    }
}

TEST_F(Replay, PacedByTheRecordingsClock)
{
    airspace->setPacing(ite::sim::Pacing::RealTime);
    transmitter(466, 3, { { 0, 90 } })->setReplay(kRecording, false);
    const int fd = capture(0, 3);
    // The 30 frames of 3600 ticks last 1.2 s at 90 kHz, so 600 ms is the middle of the recording.
    clock.advance(std::chrono::milliseconds(600));
    std::vector<char> buffer(recording.size());
    // The buffer could take the whole file, so a shorter read comes from the pacing and not from a
    // lack of room.
    const int n = DTV_GetData(fd, static_cast<int>(buffer.size()), buffer.data());
    ASSERT_GT(n, 0);
    const Bytes got(buffer.begin(), buffer.begin() + n);
    // What was due must be an unbroken start of the file, not merely packets taken from it.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), recording.begin()));
    const auto pts = ite::test::TsAnalyzer(got).pts(0x111);
    // 25 frames a second, sent ahead of time by the recording's muxer: about
    // half of the 30.
    EXPECT_GT(pts.size(), 10u);
    EXPECT_LT(pts.size(), 25u);
    EXPECT_LT(static_cast<std::size_t>(n), recording.size());
}

} // namespace
