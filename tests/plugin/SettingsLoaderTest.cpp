/*
 * Checks that configPathBeside keeps a path up to its last slash and puts it930.conf after it,
 * working on plain strings.
 */
#include <string>

#include <gtest/gtest.h>

#include "plugin/SettingsLoader.h"

namespace {

TEST(SettingsLoader, ConfigPathIsBesideTheExecutable)
{
    const std::string longDir = "/" + std::string(600, 'd') + "/";
    // The last row is 506 characters with its one slash in front, so the long name goes and
    // "/it930.conf" is left.
    const struct {
        std::string exe;
        std::string expected;
    } cases[] = {
        { "/opt/server/bin/host", "/opt/server/bin/it930.conf" },
        { "/host", "/it930.conf" },
        { "/opt/server/", "/opt/server/it930.conf" },
        // Longer than the 512 bytes of a link read: nothing is cut off.
        { longDir + "host", longDir + "it930.conf" },
        { std::string(505, 'x').insert(0, "/"), "/it930.conf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ite::configPathBeside(c.exe), c.expected) << c.exe.size();
}

} // namespace
