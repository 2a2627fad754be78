// The configuration file sets a command's options by their long names,
// checks each value against the option's type and leaves what the command
// line gave alone.

#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "host/app/ConfigFile.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::test::TempFolder;

// A command of every kind of option qvhost's run declares, none of them
// known to the reader by name.
struct Command {
    Command()
    {
        app.add_option("--seconds", seconds)->check(CLI::NonNegativeNumber);
        app.add_option("--rtsp", port)->check(CLI::Range(1, 65535));
        app.add_option("--keep-gib", gib);
        app.add_option("--out", out)->capture_default_str();
        app.add_flag("--frame-log", frameLog);
        app.add_option("--allow-host", hosts);
        app.add_option("--config", config)->configurable(false);
    }

    CLI::App app;
    int seconds = 0;
    int port = 0;
    double gib = 0;
    std::string out = "default-out";
    bool frameLog = false;
    std::vector<std::string> hosts;
    std::string config;
};

std::string write(const TempFolder& dir, const std::string& text)
{
    const std::string path = dir / "qvhost.toml";
    std::ofstream(path) << text;
    return path;
}

TEST(ConfigFile, GoodFilesSetEveryKindOfOption)
{
    TempFolder dir;
    const std::string path = write(dir,
        "# a comment\n"
        "seconds = 30\n"
        "rtsp = 8554\n"
        "keep-gib = 1.5\n"
        "out = \"/var/lib/qvhost\"\n"
        "frame-log = true\n"
        "allow-host = [\"10.0.0.1\", \"cam.example\"]\n");
    Command command;
    command.app.parse("", false);
    std::string error;
    ASSERT_TRUE(qvhost::ConfigFile::apply(command.app, path, error)) << error;
    EXPECT_EQ(command.seconds, 30);
    EXPECT_EQ(command.port, 8554);
    EXPECT_DOUBLE_EQ(command.gib, 1.5);
    EXPECT_EQ(command.out, "/var/lib/qvhost");
    EXPECT_TRUE(command.frameLog);
    EXPECT_EQ(command.hosts, (std::vector<std::string> { "10.0.0.1", "cam.example" }));
}

TEST(ConfigFile, SmallerFormsAreAccepted)
{
    struct Case {
        const char* text;
        double gib;
        std::vector<std::string> hosts;
        bool frameLog;
    };
    const Case cases[] = {
        { "", 0, {}, false }, // an empty file keeps the defaults
        { "keep-gib = 2\n", 2, {}, false }, // an integer for a number
        { "allow-host = \"one\"\n", 0, { "one" }, false }, // one value for a list
        { "allow-host = []\n", 0, {}, false }, // an empty list gives none
        { "frame-log = false\n", 0, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder dir;
        Command command;
        command.app.parse("", false);
        std::string error;
        ASSERT_TRUE(qvhost::ConfigFile::apply(command.app, write(dir, c.text), error)) << error;
        EXPECT_DOUBLE_EQ(command.gib, c.gib);
        EXPECT_EQ(command.hosts, c.hosts);
        EXPECT_EQ(command.frameLog, c.frameLog);
        EXPECT_EQ(command.out, "default-out");
    }
}

TEST(ConfigFile, BadFilesAreRefusedWithLineAndKey)
{
    struct Case {
        const char* text;
        const char* error; // after "<path>:"
    };
    const Case cases[] = {
        { "seconds = 1\nbogus = 2\n", "2: unknown key \"bogus\"" },
        { "seconds = \"ten\"\n", "1: key \"seconds\" must be an integer" },
        { "seconds = 1.5\n", "1: key \"seconds\" must be an integer" },
        { "\n\nout = 5\n", "3: key \"out\" must be a string" },
        { "frame-log = \"yes\"\n", "1: key \"frame-log\" must be a boolean" },
        { "keep-gib = true\n", "1: key \"keep-gib\" must be a number" },
        { "seconds = [1, 2]\n", "1: key \"seconds\" must be an integer" },
        { "allow-host = [\n  \"a\",\n  3,\n]\n", "3: key \"allow-host\": each item must be a string" },
        { "rtsp = 70000\n", "1: key \"rtsp\": --rtsp: Value 70000 not in range 1 to 65535" },
        { "seconds = -1\n", "1: key \"seconds\": --seconds: Value -1 not in range" },
        // Only the options the command allows in a file; a table is no option.
        { "config = \"/etc/other.toml\"\n", "1: unknown key \"config\"" },
        { "help = true\n", "1: unknown key \"help\"" }, { "[rtsp]\nport = 1\n", "1: key \"rtsp\" must be an integer" },
        { "seconds = \n", "1: Error while parsing key-value pair" },
        { "seconds = 1\nseconds = 2\n", "2: " }, // toml++ refuses a key given twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder dir;
        const std::string path = write(dir, c.text);
        Command command;
        command.app.parse("", false);
        std::string error;
        EXPECT_FALSE(qvhost::ConfigFile::apply(command.app, path, error));
        EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
    }
}

TEST(ConfigFile, MissingFileIsNamed)
{
    Command command;
    std::string error;
    EXPECT_FALSE(qvhost::ConfigFile::apply(command.app, "/nonexistent/qvhost.toml", error));
    EXPECT_EQ(error.rfind("/nonexistent/qvhost.toml: ", 0), 0u) << error;
}

TEST(ConfigFile, CommandLineWinsButTheFileIsStillChecked)
{
    TempFolder dir;
    Command command;
    command.app.parse("--seconds 5 --allow-host cli", false);
    std::string error;
    ASSERT_TRUE(qvhost::ConfigFile::apply(
        command.app, write(dir, "seconds = 30\nrtsp = 9000\nallow-host = [\"file\"]\n"), error))
        << error;
    EXPECT_EQ(command.seconds, 5);
    EXPECT_EQ(command.port, 9000);
    EXPECT_EQ(command.hosts, std::vector<std::string> { "cli" });

    Command again;
    again.app.parse("--seconds 5", false);
    EXPECT_FALSE(qvhost::ConfigFile::apply(again.app, write(dir, "seconds = \"thirty\"\n"), error));
}

TEST(ConfigFile, AnOptionAddedLaterIsConfigurable)
{
    TempFolder dir;
    Command command;
    int viewers = 0;
    command.app.add_option("--max-viewers", viewers)->check(CLI::PositiveNumber);
    command.app.parse("", false);
    std::string error;
    ASSERT_TRUE(qvhost::ConfigFile::apply(command.app, write(dir, "max-viewers = 12\n"), error)) << error;
    EXPECT_EQ(viewers, 12);
}

} // namespace
