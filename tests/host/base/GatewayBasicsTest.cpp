// The small pieces the gateway's servers stand on: the credentials file, the
// listen address and keyframe detection.

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/base/AuthFile.h"
#include "host/base/ExclusiveBind.h"
#include "host/base/ListenAddress.h"
#include "host/stream/H264Frame.h"
#include "tests/host/TempFolder.h"

namespace qvhost {
namespace {

std::string writeFile(const test::TempFolder& folder, const std::string& text, mode_t mode)
{
    const std::string path = folder / "auth";
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
}

TEST(AuthFile, ReadsUserAndPasswordSplitAtTheFirstColon)
{
    test::TempFolder folder;
    std::string error;
    const auto credentials = AuthFile::load(writeFile(folder, "viewer:pa:ss word\r\nignored\n", 0600), error);
    ASSERT_TRUE(credentials) << error;
    EXPECT_EQ(credentials->user, "viewer");
    EXPECT_EQ(credentials->password, "pa:ss word");
}

TEST(AuthFile, RefusesWhatCannotGuardAnything)
{
    struct Case {
        const char* text;
        mode_t mode;
        const char* error;
    };
    const Case cases[] = {
        { "viewer:secret\n", 0644, "readable by every user" },
        // Someone else could put in credentials of their own.
        { "viewer:secret\n", 0602, "writable by other users" },
        { "viewer:secret\n", 0620, "writable by other users" },
        { "viewer\n", 0600, "user:password" },
        { ":secret\n", 0600, "user:password" },
        { "viewer:\n", 0600, "user:password" },
        { "", 0600, "cannot read" },
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        std::string error;
        EXPECT_FALSE(AuthFile::load(writeFile(folder, c.text, c.mode), error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << "the password must never be shown: " << error;
    }
    std::string error;
    EXPECT_FALSE(AuthFile::load("/nonexistent/auth", error));
    EXPECT_NE(error.find("/nonexistent/auth"), std::string::npos);
}

TEST(ListenAddress, OnlyLoopbackAddressesCountAsLoopback)
{
    for (const char* address : { "127.0.0.1", "127.1.2.3", "::1", "localhost" })
        EXPECT_TRUE(ListenAddress::isLoopback(address)) << address;
    for (const char* address : { "0.0.0.0", "::", "192.168.1.10", "128.0.0.1", "example", "" })
        EXPECT_FALSE(ListenAddress::isLoopback(address)) << address;
}

TEST(ListenAddress, WarnsOfOpenAddressesAndOfCredentialsInTheClear)
{
    struct Case {
        const char* address;
        bool credentials;
        bool tls;
        const char* warning; // empty: none
    };
    const Case cases[] = {
        { "127.0.0.1", false, false, "" },
        { "::1", true, false, "" },
        { "0.0.0.0", false, false, "without --auth" },
        { "0.0.0.0", false, true, "without --auth" },
        { "192.0.2.7", true, false, "the credentials travel in the clear" },
        { "192.0.2.7", true, true, "" },
    };
    for (const Case& c : cases) {
        const std::string warning = ListenAddress::warning(c.address, c.credentials, c.tls);
        if (*c.warning)
            EXPECT_NE(warning.find(c.warning), std::string::npos) << c.address << ": " << warning;
        else
            EXPECT_EQ(warning, "") << c.address;
    }
}

TEST(ExclusiveBind, ASecondBindOfAPortInUseFailsAndNamesIt)
{
    for (const int type : { SOCK_STREAM, SOCK_DGRAM }) {
        std::string error;
        const int first = ExclusiveBind::open("127.0.0.1", 0, type, error);
        ASSERT_GE(first, 0) << error;
        sockaddr_in bound {};
        socklen_t length = sizeof bound;
        ASSERT_EQ(::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        const int port = ntohs(bound.sin_port);
        EXPECT_EQ(ExclusiveBind::open("127.0.0.1", port, type, error), -1) << "the port was shared";
        EXPECT_NE(error.find("cannot listen on 127.0.0.1 port " + std::to_string(port)), std::string::npos) << error;
        ::close(first);
        // Once it is free again, a restart binds at once.
        const int again = ExclusiveBind::open("127.0.0.1", port, type, error);
        EXPECT_GE(again, 0) << error;
        ::close(again);
    }
    std::string error;
    EXPECT_EQ(ExclusiveBind::open("192.0.2.300", 8080, SOCK_STREAM, error), -1);
    EXPECT_NE(error.find("cannot listen on 192.0.2.300 port 8080"), std::string::npos) << error;
}

TEST(H264Frame, FindsIdrSlicesAndParameterSetsByTheirStartCodes)
{
    const std::vector<uint8_t> idr = { 0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0, 0, 1, 0x65 };
    const std::vector<uint8_t> slice = { 0, 0, 0, 1, 0x09, 0x30, 0, 0, 1, 0x41, 0x9a, 0x65 };
    // 0x65 bytes that follow no start code are slice data, not NAL headers.
    EXPECT_TRUE(H264Frame::isKeyframe(idr.data(), idr.size()));
    EXPECT_TRUE(H264Frame::hasParameterSets(idr.data(), idr.size()));
    EXPECT_FALSE(H264Frame::isKeyframe(slice.data(), slice.size()));
    EXPECT_FALSE(H264Frame::hasParameterSets(slice.data(), slice.size()));
    EXPECT_FALSE(H264Frame::isKeyframe(idr.data(), 3));
}

} // namespace
} // namespace qvhost
