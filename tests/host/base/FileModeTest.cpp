// The output folder's files get the mode qvhost is told, whatever the umask
// of whoever started it, from every writer; a link in a file's place is
// never written through.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/app/RunSummary.h"
#include "host/base/FileMode.h"
#include "host/record/SegmentRecorder.h"
#include "host/stream/FrameLog.h"
#include "host/stream/Recorder.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordFixture.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Restores the process's umask and the mode of the output files.
class UmaskAndMode {
public:
    UmaskAndMode(mode_t mask, mode_t mode)
        : saved_(::umask(mask))
    {
        FileMode::set(mode);
    }
    ~UmaskAndMode()
    {
        ::umask(saved_);
        FileMode::set(FileMode::kDefault);
    }

private:
    mode_t saved_;
};

struct Writer {
    const char* name;
    // Writes a file under the folder; its path.
    std::function<std::string(const TempFolder&)> write;
};

const Writer kWriters[] = {
    { "MP4 segment",
        [](const TempFolder& dir) {
            const FixtureFeed feed(0x111);
            SegmentRecorder recorder({ dir / "466/0", "camera 466 encoder 0", std::chrono::seconds(300) });
            for (std::size_t i = 0; i < feed.loopSize() * 2; ++i)
                feed.deliver(i, false, [&](const DeliveredFrame& f) { recorder.frame(f); });
            recorder.close();
            return recorder.figures().firstSegment;
        } },
    { "raw recording",
        [](const TempFolder& dir) {
            Recorder recorder(dir / "466-0.h264");
            recorder.write("\0\0\0\1", 4);
            recorder.close();
            return recorder.path();
        } },
    { "frame log",
        [](const TempFolder& dir) {
            FrameLog log(dir / "466-0.frames");
            log.frame(0, reinterpret_cast<const uint8_t*>("x"), 1, false);
            log.close();
            return log.path();
        } },
    { "summary",
        [](const TempFolder& dir) {
            std::string error;
            RunSummary().write(dir / "summary.json", error);
            return dir / "summary.json";
        } },
};

TEST(FileMode, EveryWriterOfTheOutputFolderGivesTheModeWhateverTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    for (const Case c :
        { Case { 022, FileMode::kDefault }, Case { 077, FileMode::kDefault }, Case { 0, 0600 }, Case { 027, 0644 } }) {
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(testing::Message() << writer.name << ", umask " << std::oct << c.umask);
            TempFolder dir;
            const UmaskAndMode setting(c.umask, c.mode);
            const std::string path = writer.write(dir);
            ASSERT_TRUE(fs::is_regular_file(path)) << path;
            EXPECT_EQ(modeOf(path), c.mode) << std::oct << modeOf(path);
        }
    }
}

TEST(FileMode, ALinkInAFilesPlaceIsNotWrittenThrough)
{
    TempFolder dir;
    std::ofstream(dir / "elsewhere") << "not ours";
    fs::create_symlink(dir / "elsewhere", dir / "466-0.frames");
    FrameLog log(dir / "466-0.frames");
    EXPECT_FALSE(log.frame(0, reinterpret_cast<const uint8_t*>("x"), 1, false));
    EXPECT_EQ(contentOf(dir / "elsewhere"), "not ours");
}

TEST(FileMode, ParsesOctalModesThatLetTheOwnerReadAndWrite)
{
    const std::pair<const char*, std::optional<mode_t>> cases[] = {
        { "0640", 0640 },
        { "640", 0640 },
        { "0600", 0600 },
        { "0777", 0777 },
        { "0400", std::nullopt }, // the owner could not write its own recordings
        { "0200", std::nullopt },
        { "1640", std::nullopt }, // no special bits
        { "0648", std::nullopt },
        { "rw-r-----", std::nullopt },
        { "", std::nullopt },
        { "00640", std::nullopt },
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(FileMode::parse(text), mode) << text;
}

} // namespace
