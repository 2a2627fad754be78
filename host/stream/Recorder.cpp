#include "host/stream/Recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/FileMode.h"
#include "host/stream/H264Frame.h"

namespace qvhost {

Recorder::Recorder(std::string path)
    : Recorder(std::move(path), Options {})
{
}

Recorder::Recorder(std::string path, Options options)
    : path_(std::move(path))
    , options_(std::move(options))
{
}

Recorder::~Recorder()
{
    close();
}

bool Recorder::open()
{
    if (!created_) {
        // Exclusive: an earlier run's file is never truncated.
        fd_ = FileMode::create(path_, true);
        created_ = fd_ >= 0;
        return created_;
    }
    // After a pause the run's own file goes on, never through a link; made
    // again when it was removed to make room.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT)
        fd_ = FileMode::create(path_, true);
    struct stat st { };
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0)
        whole_ = static_cast<uint64_t>(st.st_size);
    return fd_ >= 0;
}

bool Recorder::write(const void* data, uint64_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (paused_) {
        // A decoder takes the file up again at a keyframe.
        if (options_.now() < retryAt_ || !H264Frame::isKeyframe(bytes, size))
            return false;
    }
    if (fd_ < 0 && !open()) {
        pause(std::strerror(errno));
        return false;
    }
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string cause = std::strerror(n == 0 ? ENOSPC : errno);
            // No frame is left cut in the middle.
            if (::ftruncate(fd_, static_cast<off_t>(whole_)) != 0)
                std::printf("qvhost: %s: cannot cut %s back to its last whole frame: %s\n", options_.label.c_str(),
                    path_.c_str(), std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
            pause(cause);
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    whole_ += size;
    if (paused_) {
        paused_ = false;
        error_.clear();
        std::printf("qvhost: %s: recording resumed in %s\n", options_.label.c_str(), path_.c_str());
        if (options_.onPause)
            options_.onPause({ options_.camera, options_.encoder, false, path_, {}, std::chrono::system_clock::now() });
    }
    return true;
}

void Recorder::pause(const std::string& cause)
{
    retryAt_ = options_.now() + kRetryPeriod;
    if (paused_)
        return;
    paused_ = true;
    error_ = cause;
    std::printf(
        "qvhost: %s: cannot write %s: %s; recording paused\n", options_.label.c_str(), path_.c_str(), cause.c_str());
    if (options_.onPause)
        options_.onPause({ options_.camera, options_.encoder, true, path_, cause, std::chrono::system_clock::now() });
}

bool Recorder::close()
{
    if (fd_ < 0)
        return error_.empty();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed && error_.empty())
        error_ = std::strerror(errno);
    return closed;
}

} // namespace qvhost
