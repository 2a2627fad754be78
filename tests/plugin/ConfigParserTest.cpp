#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "plugin/ConfigParser.h"
#include "rc/RcCredentials.h"
#include "receiver/Settings.h"

namespace {

const char* const kOkMin = "REZ930_INFO: successfully parsed minStrength value: ";
const char* const kOkFps = "REZ930_INFO: successfully parsed maxFramesPerSecond value: ";
const char* const kBad = "REZ930_ERROR: Failed to parse config value: ";

class ConfigParserTest : public ::testing::Test {
protected:
    // The reset on both sides matters because ite::settings is shared by the whole process: a
    // value parsed here would otherwise show up as a default in a later test.
    void SetUp() override { ite::settings = ite::Settings {}; }
    void TearDown() override
    {
        // The result is ignored because some tests do not create this file.
        std::remove(path_.c_str());
        ite::settings = ite::Settings {};
    }

    void write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    // Parses the content as the file; what was printed, and the count.
    std::pair<std::string, int> parse(const std::string& content)
    {
        write(content);
        ::testing::internal::CaptureStdout();
        const ite::aux::ConfigParser parser(path_);
        return { ::testing::internal::GetCapturedStdout(), parser.parseCount() };
    }

    // Tests run in parallel processes: one file each.
    const std::string path_ = ::testing::TempDir() + "it930x_config_" + std::to_string(::getpid()) + ".conf";
};

TEST_F(ConfigParserTest, LinesTable)
{
    const std::string okMin = kOkMin, okFps = kOkFps, bad = kBad;
    // "minStrength=55" is 14 characters, so kLine - 14 fillers give a line of exactly kLine, which
    // is parsed, and kLine - 13 fillers give kLine + 1, which is skipped while the line after it
    // still counts.
    constexpr std::size_t kLine = ite::aux::ConfigParser::kMaxLineLength;
    // In the expected columns 70 and 100 are the defaults, meaning the setting was left alone. The
    // count goes up per accepted line, not per key: 10, x, 20 for the same key gives 2 and leaves
    // 20, the last good value. Digits followed by other text are accepted up to that text ("80abc"
    // gives 80), while a number outside int is refused, not clamped. A space before '=' makes the
    // key unknown, but blanks after it are skipped.
    const struct {
        std::string content;
        int minStrength, maxFps, parseCount;
        std::string output;
    } cases[] = {
        { "MINSTRENGTH=55\n", 55, 100, 1, okMin + "55\n" },
        { "maxframespersecond=25", 70, 25, 1, okFps + "25\n" },
        { "minStrength=\n", 70, 100, 0, "" },
        { "minStrength=abc\n", 70, 100, 0, bad + "abc\n" },
        { "maxFramesPerSecond=-1\n", 70, -1, 1, okFps + "-1\n" },
        { "minStrength=2147483648\n", 70, 100, 0, bad + "2147483648\n" },
        { "minStrength=-2147483649\n", 70, 100, 0, bad + "-2147483649\n" },
        { "minStrength=-2147483648\n", -2147483648, 100, 1, okMin + "-2147483648\n" },
        { "minStrength=80abc\r\n", 80, 100, 1, okMin + "80\n" },
        { "minStrength=  \t+42\n", 42, 100, 1, okMin + "42\n" },
        { "minStrength = 50\nminStrength =50\n", 70, 100, 0, "" },
        { "# comment line\nfoo=3\n=5\n\n", 70, 100, 0, "" },
        { "minStrength=1=2\n", 1, 100, 1, okMin + "1\n" },
        { "minStrength=10\nminStrength=x\nminStrength=20\n", 20, 100, 2,
            okMin + "10\n" + bad + "x\n" + okMin + "20\n" },
        { "", 70, 100, 0, "" },
        // The longest line kept, and lines beyond it skipped whole, the last
        // one without its newline too.
        { "minStrength=55" + std::string(kLine - 14, 'x') + "\n", 55, 100, 1, okMin + "55\n" },
        { "minStrength=55" + std::string(kLine - 13, 'x') + "\nmaxFramesPerSecond=25\n", 70, 25, 1, okFps + "25\n" },
        { "maxFramesPerSecond=25\nminStrength=5" + std::string(3 * kLine, '5'), 70, 25, 1, okFps + "25\n" },
        // A bad value is shown cut.
        { "minStrength=" + std::string(200, 'a') + "\n", 70, 100, 0,
            bad + std::string(ite::aux::ConfigParser::kMaxEchoedValue, 'a') + "...\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // SetUp runs once per test, not per row; without this the 55 of the first row would still
        // be there in the second, which expects 70.
        ite::settings = ite::Settings {};
        write(c.content);
        ::testing::internal::CaptureStdout();
        // Must stand between the start and the end of the capture, since the output comes from the
        // constructor.
        const ite::aux::ConfigParser parser(path_);
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Holds for the row with empty content too: a file with nothing in it still counts as
        // present.
        EXPECT_TRUE(parser.hasFile());
        EXPECT_EQ(parser.parseCount(), c.parseCount);
        EXPECT_EQ(ite::settings.minStrength, c.minStrength);
        EXPECT_EQ(ite::settings.maxFramesPerSecond, c.maxFps);
        EXPECT_EQ(output, c.output);
    }
}

TEST_F(ConfigParserTest, TheIdentityHoldIsReadLikeTheOtherValues)
{
    const std::string ok = "REZ930_INFO: successfully parsed identityHoldMs value: ";
    const struct {
        std::string content;
        int holdMs, parseCount;
        std::string output;
    } cases[] = {
        { "", 1500, 0, "" },
        { "IDENTITYHOLDMS=900\n", 900, 1, ok + "900\n" },
        { "identityHoldMs=0\r\n", 0, 1, ok + "0\n" },
        { "identityHoldMs=soon\n", 1500, 0, std::string(kBad) + "soon\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ite::settings = ite::Settings {};
        EXPECT_EQ(parse(c.content), std::make_pair(c.output, c.parseCount));
        EXPECT_EQ(ite::settings.identityHoldMs, c.holdMs);
    }
}

TEST_F(ConfigParserTest, MissingFileLeavesDefaultsSilently)
{
    ::testing::internal::CaptureStdout();
    // Nothing creates this name, so the open has to fail; hasFile() is what tells this case from a
    // file without settings.
    const ite::aux::ConfigParser parser(path_ + ".missing");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(parser.hasFile());
    EXPECT_EQ(parser.parseCount(), 0);
    EXPECT_EQ(ite::settings.minStrength, 70);
    EXPECT_EQ(ite::settings.maxFramesPerSecond, 100);
}

// A path that is no regular file is a file that cannot be read: nothing is
// parsed (so the loader warns) and nothing blocks, a FIFO without a writer
// included.
TEST_F(ConfigParserTest, OnlyARegularFileIsRead)
{
    // Both names derive from path_, which holds the process id, so parallel test processes do not
    // collide.
    const std::string fifo = path_ + ".fifo", folder = path_ + ".d";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // /dev/null opens without blocking and reads as empty, so it covers the device case beside the
    // FIFO and the folder. It is not removed afterwards.
    for (const std::string& path : { fifo, folder, std::string("/dev/null") }) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStdout();
        const ite::aux::ConfigParser parser(path);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(parser.hasFile());
        EXPECT_EQ(parser.parseCount(), 0);
        EXPECT_EQ(ite::settings.minStrength, 70);
    }
    ::unlink(fifo.c_str());
    ::rmdir(folder.c_str());
}

TEST_F(ConfigParserTest, ParseIntValCountsOnlySuccesses)
{
    // A missing file yields a parser with count 0 and no output, a clean start for calling
    // parseIntVal directly.
    ite::aux::ConfigParser parser(path_ + ".missing");
    // 7 is a marker: it must survive both failed calls, as a failure may not write through the
    // pointer.
    int value = 7;
    ::testing::internal::CaptureStdout();
    // Called directly, an empty value is an error and prints the prefix with nothing after it. In
    // a file, "minStrength=" is silent, so that case is filtered out before it gets here.
    parser.parseIntVal("", &value);
    parser.parseIntVal("-", &value);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kBad) + "\n" + kBad + "-\n");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(parser.parseCount(), 0);
    parser.parseIntVal("-12", &value);
    EXPECT_EQ(value, -12);
    EXPECT_EQ(parser.parseCount(), 1);
}

TEST_F(ConfigParserTest, CredentialsAreSetAndNeverPrinted)
{
    const auto field = [](std::string_view text) {
        ite::RcCredentials::Field f {};
        std::copy(text.begin(), text.end(), f.begin());
        return f;
    };
    const std::string twentyOne(21, 'p');
    const struct {
        std::string content;
        ite::RcCredentials::Field userName, password;
        int parseCount;
        std::string output;
    } cases[] = {
        { "rcUserName=admin\n", field("admin"), field("qetvbmzx"), 1, "REZ930_INFO: successfully parsed rcUserName\n" },
        { "RCPASSWORD=s3cret\r\n", field("userName"), field("s3cret"), 1,
            "REZ930_INFO: successfully parsed rcPassword\n" },
        { "rcPassword=" + std::string(20, 'x') + "\n", field("userName"), field(std::string(20, 'x')), 1,
            "REZ930_INFO: successfully parsed rcPassword\n" },
        { "rcPassword=" + twentyOne + "\n", field("userName"), field("qetvbmzx"), 0,
            "REZ930_ERROR: Failed to parse config value of rcPassword\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ite::rcCredentials = ite::RcCredentials {};
        EXPECT_EQ(parse(c.content), std::make_pair(c.output, c.parseCount));
        EXPECT_EQ(ite::rcCredentials.userName(), c.userName);
        EXPECT_EQ(ite::rcCredentials.password(), c.password);
    }
    ite::rcCredentials = ite::RcCredentials {};
}

TEST(RcCredentials, DefaultsAreTwentyBytesEach)
{
    const ite::RcCredentials credentials;
    // The explicit length of 20 takes in the padding; built from the pointer alone, the string
    // would stop at the first zero. 8 letters and 12 zeros make up the 20 bytes.
    const std::string user(reinterpret_cast<const char*>(credentials.userName().data()), 20);
    const std::string password(reinterpret_cast<const char*>(credentials.password().data()), 20);
    EXPECT_EQ(user, std::string("userName") + std::string(12, '\0'));
    EXPECT_EQ(password, std::string("qetvbmzx") + std::string(12, '\0'));
}

TEST(ConfigParserKeys, KeyNames)
{
    // These are the words users write in their files, so a changed constant would make existing
    // files lose the setting without an error, as unknown keys are skipped silently.
    EXPECT_EQ(ite::aux::ConfigParser::kMinStrengthKey, "minStrength");
    EXPECT_EQ(ite::aux::ConfigParser::kMaxFramesPerSecKey, "maxFramesPerSecond");
    EXPECT_EQ(ite::aux::ConfigParser::kRcUserNameKey, "rcUserName");
    EXPECT_EQ(ite::aux::ConfigParser::kRcPasswordKey, "rcPassword");
}

} // namespace
