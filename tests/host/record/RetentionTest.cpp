// Retention by age (file times against the host's clock, moved on instead
// of waited for) and by size: oldest finished segments first, never a
// segment still being written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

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
    std::vector<std::string> left() const
    {
        std::vector<std::string> names;
        for (const auto& f : fs::recursive_directory_iterator(dir.path()))
            if (f.is_regular_file() && !f.is_symlink())
                names.push_back(fs::relative(f.path(), dir.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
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

} // namespace
