#include "host/record/SystemFreeSpace.h"

#include <sys/statvfs.h>

namespace qvhost {

std::optional<FreeSpace::Figures> SystemFreeSpace::of(const std::string& folder) const
{
    struct statvfs fs { };
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // The blocks kept for root do not count: qvhost need not run as root.
    return Figures { uint64_t(fs.f_blocks) * unit, uint64_t(fs.f_bavail) * unit };
}

const SystemFreeSpace& SystemFreeSpace::instance()
{
    static const SystemFreeSpace space;
    return space;
}

} // namespace qvhost
