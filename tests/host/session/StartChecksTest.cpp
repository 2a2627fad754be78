// A run by hand as a user who may not make the output folder's parents
// (the service's user before the service first started) is told which
// folder to have made for it.

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(StartChecks, AFolderThatCannotBeMadeNamesTheOneToMakeAndForWhom)
{
    TempFolder dir;
    // var/lib as the system has it: not the user's to write in.
    fs::create_directories(dir / "var/lib");
    std::vector<std::string> command { kQvhost, "run", "--out", dir / "var/lib/qvhost/recordings" };
    std::string user;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "no user nobody to run as";
        user = "nobody";
        command.insert(command.begin(),
            { "/usr/bin/setpriv", "--reuid=nobody", "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups" });
        ::chmod(dir.path().c_str(), 0755);
    } else {
        user = ::getpwuid(::geteuid())->pw_name;
        ::chmod((dir / "var/lib").c_str(), 0555);
    }
    HostProcess host(
        command.front(), std::vector<std::string>(command.begin() + 1, command.end()), simEnvironment(dir / "report"));
    EXPECT_EQ(host.wait(60s), qvhost::kExitOutput) << host.output();
    EXPECT_NE(host.output().find("qvhost: cannot write to the output folder " + dir / "var/lib/qvhost/recordings"
                  + ": Permission denied; user " + user + " may not create " + dir / "var/lib/qvhost" + " in "
                  + dir / "var/lib" + ": have it made first (sudo install -d -o " + user + " -m 0750 "
                  + dir / "var/lib/qvhost" + ")"),
        std::string::npos)
        << host.output();
    ::chmod((dir / "var/lib").c_str(), 0755);
}

} // namespace
