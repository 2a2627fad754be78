#pragma once
// A small tmpfs mounted for a test, in a mount namespace of the test
// process's own (private, as unshare -m makes it), so that it goes with the
// process however it ends; qvhost started by the test shares it. Needs
// root: mounted() says whether it could be.

#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace qvhost::test {

class SmallDisk {
public:
    SmallDisk(const std::string& at, const std::string& size)
        : at_(at)
    {
        std::filesystem::create_directories(at);
        mounted_ = ownNamespace() && ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    static bool ownNamespace()
    {
        static const bool made = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return made;
    }

    std::string at_;
    bool mounted_ = false;
};

} // namespace qvhost::test
