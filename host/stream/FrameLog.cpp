#include "host/stream/FrameLog.h"

#include <cinttypes>
#include <unistd.h>

#include "host/base/FileMode.h"
#include "host/stream/FrameDigest.h"

namespace qvhost {

FrameLog::FrameLog(std::string path)
    : path_(std::move(path))
{
}

FrameLog::~FrameLog()
{
    close();
}

bool FrameLog::frame(double seconds, const uint8_t* data, uint64_t size, bool dropMark)
{
    if (failed_)
        return false;
    if (!file_) {
        const int fd = FileMode::create(path_, false);
        if (fd < 0 || !(file_ = ::fdopen(fd, "w"))) {
            if (fd >= 0)
                ::close(fd);
            failed_ = true;
            return false;
        }
    }
    if (std::fprintf(file_, "%.3f %" PRIu64 " %016" PRIx64 " %d\n", seconds, size,
            frameDigest(data, static_cast<std::size_t>(size)), dropMark ? 1 : 0)
        < 0)
        failed_ = true;
    return !failed_;
}

void FrameLog::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

} // namespace qvhost
