// loadSettings reads the file beside the running executable, so this test has
// its own executable in its own folder, where it writes that file.

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plugin/Settings.h"
#include "plugin/SettingsLoader.h"

namespace {

std::string exeDirectory()
{
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

TEST(LoadSettings, ReportsEachOutcome)
{
    const std::string path = exeDirectory() + "it930.conf";
    const std::string tried = "REZ930_INFO: trying to use config file: " + path + "\n";
    const struct {
        const char* name;
        const char* content; // null: no file
        std::string output;
        int minStrength;
    } cases[] = {
        {"no file", nullptr, tried, 70},
        {"empty file", "", tried + "REZ930_WARNING: No config settings have been parsed\n", 70},
        {"bad value", "minStrength=abc\n",
         tried + "REZ930_ERROR: Failed to parse config value: abc\n"
                 "REZ930_WARNING: No config settings have been parsed\n",
         70},
        {"good value", "minStrength=81\n", tried + "REZ930_INFO: successfully parsed minStrength value: 81\n", 81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ite::settings = ite::Settings{};
        std::remove(path.c_str());
        if (c.content)
            std::ofstream(path) << c.content;
        ::testing::internal::CaptureStdout();
        ite::loadSettings();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(ite::settings.minStrength, c.minStrength);
    }
    std::remove(path.c_str());
    ite::settings = ite::Settings{};
}

} // namespace
