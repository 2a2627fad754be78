// qvhost takes the descriptors the system allows it and keeps a reserve of
// them from the servers' clients: a flood of connections under a low limit
// leaves every recording going.

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/base/DescriptorBudget.h"
#include "host/base/ExitCode.h"
#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
using qvhost::DescriptorBudget;
namespace fs = std::filesystem;

TEST(DescriptorBudget, RaisesTheSoftLimitAndKeepsTheReserveFromClients)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max < 2 * DescriptorBudget::kReserve)
        GTEST_SKIP() << "no finite hard limit to raise to";
    rlimit low = saved;
    low.rlim_cur = DescriptorBudget::kReserve + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_TRUE(DescriptorBudget::allows(9));
    EXPECT_FALSE(DescriptorBudget::allows(10));
    EXPECT_EQ(DescriptorBudget::raiseLimit(), saved.rlim_max);
    EXPECT_TRUE(DescriptorBudget::allows(10));
    EXPECT_FALSE(DescriptorBudget::allows(static_cast<int>(saved.rlim_max - DescriptorBudget::kReserve)));
    EXPECT_FALSE(DescriptorBudget::allows(-1));
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// A connection to the port from a loopback address of its own, or -1.
int connectFrom(const std::string& from, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

std::size_t segmentsIn(const std::string& folder)
{
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        count += it->path().extension() == ".mp4";
    return count;
}

// The soft limit on open files of a process.
std::string softLimitOf(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream fields(line.substr(14));
            std::string soft;
            fields >> soft;
            return soft;
        }
    return {};
}

TEST(DescriptorBudget, IdleConnectionsBeyondTheBudgetLeaveTheRecordingsGoing)
{
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "no prlimit";
    TempFolder dir;
    const int http = freeLoopbackPort();
    // A small hard limit, and a soft one below it that qvhost raises.
    HostProcess host("/usr/bin/prlimit",
        { "--nofile=100:150", kQvhost, "run", "--out", dir / "out", "--http", std::to_string(http), "--segment", "1" },
        simEnvironment(dir / "report"));
    ASSERT_TRUE(host.waitForOutput("qvhost: camera 467 ready", 60s)) << host.output();
    EXPECT_EQ(softLimitOf(host.pid()), "150");

    // More idle connections than the limit leaves, from addresses enough
    // that the console's bound per address is not what refuses them.
    std::vector<int> clients;
    for (int address = 2; address < 10; ++address)
        for (int i = 0; i < 20; ++i)
            if (const int fd = connectFrom("127.0.0." + std::to_string(address), http); fd >= 0)
                clients.push_back(fd);
    EXPECT_GT(clients.size(), 150u - DescriptorBudget::kReserve);
    // Segments of a second each go on being begun while they are held.
    const std::size_t before = segmentsIn(dir / "out");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (segmentsIn(dir / "out") < before + 8 && std::chrono::steady_clock::now() < deadline)
        host.waitForOutput("recording paused", 500ms);
    EXPECT_GE(segmentsIn(dir / "out"), before + 8);
    for (const int fd : clients)
        ::close(fd);

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    EXPECT_EQ(host.output().find("recording paused"), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("Too many open files"), std::string::npos) << host.output();
}

} // namespace
