// Recovery after a crash works inside the output folder alone: a link in
// place of an unfinished segment, a camera folder or an encoder folder is
// passed over with a line, and what it leads to is left as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/record/FragmentedMp4.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SegmentRecorder.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
namespace fs = std::filesystem;

// A segment as a killed recorder leaves it: its last fragment cut short,
// which recovery would cut off.
std::string killedSegment()
{
    TempFolder dir;
    const FixtureFeed feed(0x111);
    SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(300) });
    for (std::size_t i = 0; i < feed.loopSize() * 3; ++i)
        feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
    recorder.close();
    const std::string whole = contentOf(recorder.figures().firstSegment);
    return whole.substr(0, whole.size() - 100);
}

void writeFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SegmentFiles, RecoveryPassesOverLinksAndLeavesWhatTheyLeadTo)
{
    const std::string killed = killedSegment();
    ASSERT_FALSE(killed.empty());
    TempFolder outside;
    const std::string part = "20261225T080000Z.mp4.part";
    writeFile(outside / "file.mp4.part", killed);
    writeFile(outside / "camera/0/" + part, killed);
    writeFile(outside / "encoder/" + part, killed);
    {
        const auto layout = FragmentedMp4::scan(outside / "file.mp4.part");
        ASSERT_TRUE(layout && layout->wholeEnd < layout->size);
    }
    TempFolder out;
    writeFile(out / "466/0/" + part, killed); // one of our own, tidied as before
    fs::create_symlink(outside / "file.mp4.part", out / "466/0/20261225T090000Z.mp4.part");
    fs::create_symlink(outside / "camera", out / "467");
    fs::create_directories(out / "468");
    fs::create_symlink(outside / "encoder", out / "468/1");

    testing::internal::CaptureStdout();
    SegmentFiles::tidyAll(out.path());
    const std::string lines = testing::internal::GetCapturedStdout();

    for (const char* link : { "466/0/20261225T090000Z.mp4.part", "467", "468/1" }) {
        EXPECT_NE(lines.find("qvhost: recovery: skipped " + out / link + ": a symbolic link\n"), std::string::npos)
            << link << " in\n"
            << lines;
        EXPECT_TRUE(fs::is_symlink(out / link)) << link;
    }
    for (const char* file :
        { "file.mp4.part", "camera/0/20261225T080000Z.mp4.part", "encoder/20261225T080000Z.mp4.part" })
        EXPECT_EQ(contentOf(outside / file), killed) << file;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 3);
    EXPECT_NE(lines.find("qvhost: finished " + out / "466/0/" + part), std::string::npos) << lines;
    EXPECT_TRUE(fs::exists(out / "466/0/20261225T080000Z.mp4"));
}

TEST(SegmentFiles, ALinkPutInPlaceOfASegmentIsRefusedNotFollowed)
{
    const std::string killed = killedSegment();
    TempFolder dir;
    writeFile(dir / "elsewhere.mp4", killed);
    fs::create_directories(dir / "466/0");
    fs::create_symlink(dir / "elsewhere.mp4", dir / "466/0/20261225T080000Z.mp4.part");
    std::string error;
    EXPECT_FALSE(SegmentFiles::tidy(dir / "466/0/20261225T080000Z.mp4.part", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(contentOf(dir / "elsewhere.mp4"), killed);
}

} // namespace
