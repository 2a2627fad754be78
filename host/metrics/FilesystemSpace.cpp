#include "host/metrics/FilesystemSpace.h"

#include <sys/statvfs.h>

namespace qvhost {

std::optional<FilesystemSpace::Figures> FilesystemSpace::of(const std::string& folder)
{
    struct statvfs fs { };
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    return Figures { static_cast<uint64_t>(fs.f_blocks) * unit, static_cast<uint64_t>(fs.f_bavail) * unit };
}

} // namespace qvhost
