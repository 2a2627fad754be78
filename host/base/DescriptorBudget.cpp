#include "host/base/DescriptorBudget.h"

#include <sys/resource.h>

namespace qvhost {

std::size_t DescriptorBudget::limit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(files.rlim_cur);
}

std::size_t DescriptorBudget::raiseLimit()
{
    rlimit files {};
    // Under the service the unit sets both alike (and forbids the call).
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return limit();
}

bool DescriptorBudget::allows(int fd)
{
    const std::size_t files = limit();
    return fd >= 0 && static_cast<std::size_t>(fd) + kReserve < files;
}

} // namespace qvhost
