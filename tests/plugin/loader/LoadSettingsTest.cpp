// loadSettings reads the file beside the running executable, so this test has
// its own executable in its own folder, where it writes that file.

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plugin/SettingsLoader.h"
#include "receiver/Settings.h"

namespace {

// Returns the folder with its trailing slash, so a file name can be appended directly. If the link
// cannot be read the result is empty, and the name becomes relative to the working directory.
std::string exeDirectory()
{
    char buffer[4096] = {};
    // readlink adds no terminating zero and returns -1 on failure, so the string below is built
    // from the count, with failure taken as length 0.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

TEST(LoadSettings, ReportsEachOutcome)
{
    const std::string path = exeDirectory() + "it930.conf";
    const std::string tried = "REZ930_INFO: trying to use config file: " + path + "\n";
    // A missing file and an empty one differ: without a file the "trying" line stands alone, while
    // a file that yields no setting adds the warning.
    const struct {
        const char* name;
        const char* content; // null: no file
        std::string output;
        int minStrength;
    } cases[] = {
        { "no file", nullptr, tried, 70 },
        { "empty file", "", tried + "REZ930_WARNING: No config settings have been parsed\n", 70 },
        { "bad value", "minStrength=abc\n",
            tried
                + "REZ930_ERROR: Failed to parse config value: abc\n"
                  "REZ930_WARNING: No config settings have been parsed\n",
            70 },
        { "good value", "minStrength=81\n", tried + "REZ930_INFO: successfully parsed minStrength value: 81\n", 81 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ite::settings = ite::Settings {};
        // Clears what the previous row or an aborted run left, which the row without a file
        // depends on.
        std::remove(path.c_str());
        // Tests the pointer, not the text: "" still creates an empty file.
        if (c.content)
            std::ofstream(path) << c.content;
        ::testing::internal::CaptureStdout();
        ite::loadSettings();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(ite::settings.minStrength, c.minStrength);
    }
    // The next test uses the same path.
    std::remove(path.c_str());
    ite::settings = ite::Settings {};
}

TEST(LoadSettings, WarnsOfAPasswordFileThatEveryUserCanRead)
{
    const std::string path = exeDirectory() + "it930.conf";
    const std::string warning
        = "REZ930_WARNING: " + path + " holds the return-channel password and is readable by every user\n";
    // The warning needs both a password that was set and read permission for others: 0644 has that
    // bit, 0640 gives it to the group alone and stays quiet.
    const struct {
        const char* content;
        mode_t mode;
        bool warns;
    } cases[] = {
        { "rcPassword=s3cret\n", 0644, true }, { "rcPassword=s3cret\n", 0600, false },
        { "rcPassword=s3cret\n", 0640, false }, { "minStrength=75\n", 0644, false }, // no secret in it
        { "rcPassword=\n", 0644, false }, // nothing set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " mode " + std::to_string(c.mode));
        std::remove(path.c_str());
        std::ofstream(path) << c.content;
        // The mode of a newly created file depends on the umask, so the exact bits are set
        // explicitly before loading.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ::testing::internal::CaptureStdout();
        ite::loadSettings();
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Searched for rather than compared whole, because the output also holds the "trying" line
        // and the parser's own lines.
        EXPECT_EQ(output.find(warning) != std::string::npos, c.warns) << output;
        EXPECT_EQ(output.find("s3cret"), std::string::npos);
    }
    std::remove(path.c_str());
    ite::settings = ite::Settings {};
}

} // namespace
