#include "host/session/SimLibrary.h"

#include <unistd.h>

namespace qvhost {

std::string simLibraryBesideExecutable()
{
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./qvhost");
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + "../lib/libit930x_sim.so";
}

} // namespace qvhost
