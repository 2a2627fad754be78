#include "host/stream/Recorder.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "host/base/FileMode.h"

namespace qvhost {

Recorder::Recorder(std::string path)
    : path_(std::move(path))
{
}

Recorder::~Recorder()
{
    close();
}

bool Recorder::write(const void* data, uint64_t size)
{
    if (failed_)
        return false;
    if (!file_) {
        // Exclusive: an earlier run's file is never truncated.
        const int fd = FileMode::create(path_, true);
        file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file_) {
            if (fd >= 0)
                ::close(fd);
            failed_ = true;
            error_ = std::strerror(errno);
            return false;
        }
    }
    if (std::fwrite(data, 1, size, file_) != size) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool Recorder::close()
{
    if (!file_)
        return !failed_;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && !failed_) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    return closed;
}

} // namespace qvhost
