// Whole files or none: what a failed write (a full disk, here a file size
// limit) leaves behind.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/base/AtomicFile.h"
#include "tests/host/FileSizeLimit.h"
#include "tests/host/HostPaths.h"
#include "tests/host/TempFolder.h"

namespace qvhost {
namespace {

std::size_t entries(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AtomicFile, ReplacesTheFileWholeOrLeavesItAsItWas)
{
    test::TempFolder folder;
    const std::string path = folder / "summary.json";
    std::string error;
    ASSERT_TRUE(AtomicFile::write(path, "first\n", 0600, error)) << error;
    ASSERT_TRUE(AtomicFile::write(path, "second\n", 0600, error)) << error;
    EXPECT_EQ(test::contentOf(path), "second\n");
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    {
        const test::FileSizeLimit full(16);
        EXPECT_FALSE(AtomicFile::write(path, std::string(4096, 'x'), 0600, error));
    }
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
    EXPECT_EQ(test::contentOf(path), "second\n") << "the old content is kept";
    EXPECT_EQ(entries(folder.path()), 1u) << "a temporary file was left behind";

    EXPECT_FALSE(AtomicFile::write(folder / "missing/summary.json", "x", 0600, error));
    EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(AtomicFile, AnotherWritersEmptyOrFailedResultNeverTakesTheName)
{
    test::TempFolder folder;
    const std::string picture = folder / "466-0.png";
    std::string error;
    const std::string empty = AtomicFile::temporaryBeside(picture, error);
    ASSERT_FALSE(empty.empty()) << error;
    EXPECT_EQ(empty.substr(empty.size() - 4), ".png") << "the writer picks its format by the extension";
    EXPECT_FALSE(AtomicFile::commit(empty, picture));
    EXPECT_EQ(entries(folder.path()), 0u);

    const std::string written = AtomicFile::temporaryBeside(picture, error);
    std::ofstream(written) << "picture";
    EXPECT_TRUE(AtomicFile::commit(written, picture));
    EXPECT_EQ(test::contentOf(picture), "picture");
    EXPECT_EQ(entries(folder.path()), 1u);
}

} // namespace
} // namespace qvhost
