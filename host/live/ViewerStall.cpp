#include "host/live/ViewerStall.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace qvhost {

ViewerStall::ViewerStall(Clock::time_point start, Clock::duration limit)
    : limit_(limit)
    , progress_(start)
{
}

bool ViewerStall::stalled(uint64_t acked, uint64_t waiting, Clock::time_point now)
{
    if (waiting == 0 || acked != acked_) {
        acked_ = acked;
        progress_ = now;
        return false;
    }
    return now - progress_ >= limit_;
}

bool ViewerStall::look(int fd, uint64_t& acked, uint64_t& waiting)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    int queued = 0;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return false;
    acked = info.tcpi_bytes_acked;
    waiting = static_cast<uint64_t>(queued);
    return true;
}

} // namespace qvhost
