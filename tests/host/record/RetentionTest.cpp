// Retention by age (file times against the host's clock, moved on instead
// of waited for) and by size: oldest finished segments first, never a
// segment still being written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "host/record/FreeSpace.h"
#include "host/record/Retention.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::Retention;
using qvhost::test::TempFolder;
namespace fs = std::filesystem;

// A file of that size whose last write was hoursAgo before now.
void segment(const std::string& path, std::size_t bytes, double hoursAgo)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    fs::last_write_time(path,
        fs::file_time_type::clock::now()
            - std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(hoursAgo * 3600)));
}

// The regular files under a folder, sorted, links not followed.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && !f.is_symlink())
            names.push_back(fs::relative(f.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Folder {
    TempFolder dir;
    Folder()
    {
        segment(dir / "466/0/20261225T100000Z.mp4", 4000, 5);
        segment(dir / "467/1/20261225T110000Z.mp4", 4000, 4);
        segment(dir / "466/0/20261225T120000Z.mp4", 4000, 3);
        // Being written, and the oldest of all by its time.
        segment(dir / "466/1/20261225T090000Z.mp4.part", 4000, 6);
        segment(dir / "summary.json", 4000, 9);
    }
    std::vector<std::string> left() const { return filesIn(dir.path()); }
};

TEST(Retention, RemovesTheOldestFinishedSegmentsFirst)
{
    const double byte = 1.0 / (1024.0 * 1024 * 1024);
    struct Case {
        const char* name;
        Retention::Limits limits;
        double clockAheadHours;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        { "age", { 3.5, std::nullopt }, 0,
            { "466/0/20261225T120000Z.mp4", "466/1/20261225T090000Z.mp4.part", "summary.json" } },
        { "age on a clock an hour ahead", { 3.5, std::nullopt }, 1,
            { "466/1/20261225T090000Z.mp4.part", "summary.json" } },
        { "size, the temporary file counted", { std::nullopt, 12000.5 * byte }, 0,
            { "466/0/20261225T120000Z.mp4", "466/1/20261225T090000Z.mp4.part", "467/1/20261225T110000Z.mp4",
                "summary.json" } },
        { "a budget smaller than what is being written", { std::nullopt, 1000 * byte }, 0,
            { "466/1/20261225T090000Z.mp4.part", "summary.json" } },
        { "within both", { 10.0, 1.0 }, 0,
            { "466/0/20261225T100000Z.mp4", "466/0/20261225T120000Z.mp4", "466/1/20261225T090000Z.mp4.part",
                "467/1/20261225T110000Z.mp4", "summary.json" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const auto ahead = std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(c.clockAheadHours * 3600));
        Retention retention(folder.dir.path(), c.limits, [&] { return std::chrono::system_clock::now() + ahead; });
        testing::internal::CaptureStdout();
        const int removed = retention.apply();
        const std::string lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(folder.left(), c.left);
        // One line per removal.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), removed) << lines;
        // The removals count up across passes, for the metrics; a second
        // pass finds nothing more.
        EXPECT_EQ(retention.removedSegments(), static_cast<uint64_t>(removed));
        EXPECT_EQ(retention.removedBytes(), 4000u * static_cast<uint64_t>(removed));
        testing::internal::CaptureStdout();
        EXPECT_EQ(retention.apply(), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(retention.removedSegments(), static_cast<uint64_t>(removed));
    }
}

// Sizes and contents of the regular files under a folder, links not followed.
std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && !f.is_symlink())
            files[fs::relative(f.path(), folder).string()] = std::to_string(f.file_size());
    return files;
}

TEST(Retention, LeavesWhatALinkLeadsToAndSaysSoOnce)
{
    TempFolder outside;
    segment(outside / "camera/0/20261225T080000Z.mp4", 4000, 9);
    segment(outside / "encoder/20261225T080000Z.mp4", 4000, 9);
    segment(outside / "file.mp4", 4000, 9);
    const auto before = filesUnder(outside.path());
    Folder folder;
    // A camera folder, an encoder folder and a segment that are links out.
    fs::create_symlink(outside / "camera", folder.dir / "468");
    fs::create_symlink(outside / "encoder", folder.dir / "467/0");
    fs::create_symlink(outside / "file.mp4", folder.dir / "466/0/20261225T070000Z.mp4");

    Retention retention(folder.dir.path(), { 1.0, 1e-9 });
    testing::internal::CaptureStdout();
    retention.apply();
    retention.apply();
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(filesUnder(outside.path()), before);
    // Every finished segment of the folder itself went: both limits hold.
    EXPECT_EQ(folder.left(), (std::vector<std::string> { "466/1/20261225T090000Z.mp4.part", "summary.json" }));
    for (const char* link : { "468", "467/0", "466/0/20261225T070000Z.mp4" }) {
        const std::string line = "qvhost: retention: skipped " + folder.dir / link + ": a symbolic link\n";
        EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
        EXPECT_EQ(lines.find(line), lines.rfind(line)) << "said at every pass:\n" << lines;
        EXPECT_TRUE(fs::is_symlink(folder.dir / link));
    }
}

// A file system of a fixed size that the folder's files and others fill.
class FakeDisk : public qvhost::FreeSpace {
public:
    FakeDisk(std::string folder, uint64_t size, uint64_t others)
        : folder_(std::move(folder))
        , size_(size)
        , others_(others)
    {
    }
    std::optional<Figures> of(const std::string&) const override
    {
        uint64_t used = others_;
        for (const auto& f : fs::recursive_directory_iterator(folder_))
            if (f.is_regular_file() && !f.is_symlink())
                used += f.file_size();
        return Figures { size_, used < size_ ? size_ - used : 0 };
    }

private:
    std::string folder_;
    uint64_t size_;
    uint64_t others_;
};

// Two encoders' segments (13,000 bytes) with one being written, whose
// folder's last segment was 4,000 bytes: it is about to take 3,000 more,
// which the disk keeps free for it besides what the limits ask.
struct Disk {
    TempFolder dir;
    Disk()
    {
        segment(dir / "466/0/20261225T100000Z.mp4", 4000, 5);
        segment(dir / "466/0/20261225T110000Z.mp4", 4000, 4);
        segment(dir / "467/0/20261225T120000Z.mp4", 4000, 3);
        segment(dir / "466/0/20261225T130000Z.mp4.part", 1000, 0);
    }
    std::vector<std::string> left() const { return filesIn(dir.path()); }
};

TEST(Retention, KeepsTheFreeSpaceWhateverFillsTheDisk)
{
    const double byte = 1.0 / (1024.0 * 1024 * 1024);
    const std::string part = "466/0/20261225T130000Z.mp4.part";
    struct Case {
        const char* name;
        Retention::Limits limits;
        uint64_t diskSize;
        uint64_t others; // bytes of other files on the disk
        const char* keep; // a pause's segment
        std::vector<std::string> left;
        uint64_t segmentLimit;
    };
    const Case cases[] = {
        { "free GiB: the oldest go until the disk has that much free", { {}, {}, 14000 * byte, {} }, 29000, 0, "",
            { "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" }, (29000 - 14000) / 2 },
        { "free percent of the disk", { {}, {}, {}, 60.0 }, 40000, 4000, "",
            { "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" }, (40000 - 4000 - 24000) / 2 },
        { "the larger of both", { {}, {}, 1000 * byte, 60.0 }, 40000, 4000, "",
            { "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" }, (40000 - 4000 - 24000) / 2 },
        { "another file fills the disk", { {}, {}, 10000 * byte, {} }, 30000, 12000, "",
            { part, "467/0/20261225T120000Z.mp4" }, (30000 - 12000 - 10000) / 2 },
        { "within the limits", { 10.0, 1.0, 1000 * byte, 10.0 }, 1000000, 0, "",
            { "466/0/20261225T100000Z.mp4", "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" },
            (1000000 - 100000) / 2 },
        // The disk full before the budget: room for the segment being
        // written to grow as large as its folder's last one.
        { "--keep-gib larger than the disk", { {}, 1.0, {}, {} }, 14000, 0, "",
            { "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" }, 14000 / 2 },
        // The segment a pause has just finished stays, and room is made for
        // one as large.
        { "a pause on a full disk", { {}, 1.0, {}, {} }, 13000, 0, "467/0/20261225T120000Z.mp4",
            { part, "467/0/20261225T120000Z.mp4" }, 13000 / 2 },
        { "a budget smaller than the pause's segment", { {}, 1000 * byte, {}, {} }, 1000000, 0,
            "467/0/20261225T120000Z.mp4", { part, "467/0/20261225T120000Z.mp4" }, 1000 / 2 },
        { "by age only: the disk is not asked", { 100.0, {}, {}, {} }, 13000, 0, "",
            { "466/0/20261225T100000Z.mp4", "466/0/20261225T110000Z.mp4", part, "467/0/20261225T120000Z.mp4" },
            Retention::kUnbounded },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        const FakeDisk space(disk.dir.path(), c.diskSize, c.others);
        Retention retention(disk.dir.path(), c.limits, std::chrono::system_clock::now, &space);
        testing::internal::CaptureStdout();
        const int removed = retention.apply(c.keep[0] ? disk.dir / c.keep : std::string());
        const std::string lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(disk.left(), c.left) << lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), removed) << lines;
        EXPECT_NEAR(double(retention.segmentLimit()), double(c.segmentLimit), 1.0);
    }
}

} // namespace
