#include "host/hook/EventCommand.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/host/TempFolder.h"

namespace qvhost {
namespace {

TEST(EventCommand, AProgramIsAnExecutableFileByPathOrInPath)
{
    test::TempFolder folder;
    const std::string script = folder / "notify";
    std::ofstream(script) << "#!/bin/sh\n";
    ::chmod(script.c_str(), 0755);
    const std::string plain = folder / "plain";
    std::ofstream(plain) << "text\n";
    ::chmod(plain.c_str(), 0644);
    const std::string path = "/nonexistent:" + folder.path();

    const struct {
        std::string program;
        std::string resolved;
        std::string error;
    } cases[] = {
        { script, script, "" },
        { "notify", folder / "notify", "" },
        { "plain", "", "not found in PATH" },
        { plain, "", "not executable" },
        { folder.path(), "", "not a regular file" },
        { folder / "missing", "", "No such file or directory" },
        { "", "", "no program named" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(EventCommand::resolve(c.program, path.c_str(), error), c.resolved) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
    }
}

TEST(EventCommand, TheArgumentsFollowTheProgramAsGiven)
{
    const EventCommand command("/usr/bin/curl", { "-sS", "--data-binary", "@-", "https://example.invalid/$HOME x" });
    const std::vector<std::string> expected
        = { "/usr/bin/curl", "-sS", "--data-binary", "@-", "https://example.invalid/$HOME x" };
    EXPECT_EQ(command.argv(), expected);
}

} // namespace
} // namespace qvhost
