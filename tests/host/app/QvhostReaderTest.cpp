// How qvhost treats a camera's readers, over a scripted plug-in whose
// behaviour is fixed: a reader without frames is released and asked for
// again, every frame is recorded and counted, and the host releases every
// object it got.

#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/base/ExitCode.h"
#include "host/stream/FrameDigest.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kFrameSize = 8;

TEST(QvhostReader, AReaderWithoutFramesIsReplacedAndEveryObjectIsReleased)
{
    TempFolder dir;
    HostProcess host(
        kQvhost, { "run", "--plugin", kScriptedPlugin, "--record", "h264", "--seconds", "3", "--out", dir.path() });
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    const std::string& out = host.output();
    EXPECT_NE(out.find("scripted: objects alive at the end: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("qvhost: camera 7 encoder 0: no frames, asking for a new stream reader"), std::string::npos);
    // Standard output is a pipe: the status comes as plain lines, the first
    // at once, with the camera's parameters.
    EXPECT_NE(out.find("qvhost: 0 s camera 7 rx 3 channel 0 (177/6 MHz) signal yes strength 77 quality 88 | enc0 "),
        std::string::npos)
        << out;

    const json summary = json::parse(contentOf(dir / "summary.json"));
    ASSERT_EQ(summary["cameras"].size(), 1u);
    const json& camera = summary["cameras"][0];
    EXPECT_EQ(camera["id"], "7");
    EXPECT_EQ(camera["receiver"], "3");
    EXPECT_EQ(camera["channel"], "0 (177/6 MHz)");
    EXPECT_EQ(camera["present"], "true");
    EXPECT_EQ(camera["strength"], "77");
    EXPECT_EQ(camera["quality"], "88");
    for (const json& encoder : camera["encoders"]) {
        const int number = encoder["encoder"].get<int>();
        SCOPED_TRACE("encoder " + std::to_string(number));
        EXPECT_EQ(encoder["readerReopens"], 1);
        const long long frames = encoder["frames"].get<long long>();
        ASSERT_GT(frames, 0);
        // Frames 0, 5, 10, ... carry the mark.
        EXPECT_EQ(encoder["dropMarks"].get<long long>(), (frames + 4) / 5);
        EXPECT_EQ(encoder["bytes"].get<long long>(), frames * kFrameSize);

        // The recording holds the second reader's frames, whole and in order.
        const std::string recording = contentOf(dir / encoder["recording"].get<std::string>());
        ASSERT_EQ(static_cast<long long>(recording.size()), frames * kFrameSize);
        for (long long i = 0; i < frames; ++i) {
            const unsigned char* frame = reinterpret_cast<const unsigned char*>(recording.data()) + i * kFrameSize;
            unsigned int seen = 0;
            std::memcpy(&seen, frame + 5, 3);
            ASSERT_EQ(frame[4], number);
            ASSERT_EQ(seen, static_cast<unsigned int>(i));
        }
    }
}

// The frame log names each recorded frame by its size, hash and mark; a read
// delay slows the host down to about one frame per delay.
TEST(QvhostReader, TheFrameLogHashesEachRecordedFrameAndADelaySlowsTheReads)
{
    TempFolder dir;
    HostProcess host(kQvhost,
        { "run", "--plugin", kScriptedPlugin, "--record", "h264", "--seconds", "3", "--out", dir.path(), "--frame-log",
            "--read-delay", "200" });
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    const json summary = json::parse(contentOf(dir / "summary.json"));
    const json& encoder = summary["cameras"][0]["encoders"][0];
    const std::string recording = contentOf(dir / encoder["recording"].get<std::string>());
    std::istringstream log(contentOf(dir / "7-0.frames"));
    double seconds = 0, last = 0;
    std::size_t size = 0, at = 0;
    std::string hash;
    int mark = 0;
    long long lines = 0, marks = 0;
    while (log >> seconds >> size >> hash >> mark) {
        SCOPED_TRACE("frame " + std::to_string(lines));
        ASSERT_EQ(size, static_cast<std::size_t>(kFrameSize));
        ASSERT_LE(at + size, recording.size());
        char expected[17];
        std::snprintf(expected, sizeof expected, "%016llx",
            static_cast<unsigned long long>(
                qvhost::frameDigest(reinterpret_cast<const uint8_t*>(recording.data()) + at, size)));
        EXPECT_EQ(hash, expected);
        EXPECT_GE(seconds, last);
        last = seconds;
        at += size;
        marks += mark;
        ++lines;
    }
    EXPECT_EQ(at, recording.size());
    EXPECT_EQ(lines, encoder["frames"].get<long long>());
    EXPECT_EQ(marks, encoder["dropMarks"].get<long long>());
    // Without the delay the scripted reader gives a frame every 20 ms.
    EXPECT_LE(lines, 16);
}

} // namespace
