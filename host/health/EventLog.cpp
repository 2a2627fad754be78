#include "host/health/EventLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MutexLocker.h"

namespace qvhost {

EventLog::EventLog(std::string path, uint64_t maxBytes)
    : path_(std::move(path))
    , maxBytes_(maxBytes)
{
    ite::MutexLocker lock(mutex_);
    readBack();
}

void EventLog::readBack()
{
    if (path_.empty())
        return;
    for (const std::string& name : { path_ + ".1", path_ }) {
        std::ifstream in(name);
        std::string line;
        while (std::getline(in, line)) {
            // A line cut short by a crash, or not ours, is passed over.
            nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_object() || !event.contains("kind"))
                continue;
            kept_.push_back(std::move(event));
            if (kept_.size() > kKept)
                kept_.pop_front();
        }
    }
    struct stat st;
    size_ = ::stat(path_.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool EventLog::write(const std::string& line)
{
    if (path_.empty())
        return true;
    if (size_ > 0 && size_ + line.size() > maxBytes_) {
        if (std::rename(path_.c_str(), (path_ + ".1").c_str()) != 0) {
            error_ = "cannot rotate " + path_ + ": " + std::strerror(errno);
            return false;
        }
        size_ = 0;
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    const ssize_t written = ::write(fd, line.data(), line.size());
    const int writeErrno = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) {
        error_ = "cannot write " + path_ + ": " + (written < 0 ? std::strerror(writeErrno) : "short write");
        return false;
    }
    size_ += line.size();
    return true;
}

bool EventLog::append(const LinkEvent& event)
{
    nlohmann::json j = event.toJson();
    const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    ite::MutexLocker lock(mutex_);
    kept_.push_back(std::move(j));
    if (kept_.size() > kKept)
        kept_.pop_front();
    return write(line);
}

std::vector<nlohmann::json> EventLog::recent(const Filter& filter) const
{
    const std::string kind = filter.kind ? std::string(LinkEvent::kindName(*filter.kind)) : std::string();
    std::vector<nlohmann::json> list;
    ite::MutexLocker lock(mutex_);
    for (auto it = kept_.rbegin(); it != kept_.rend() && list.size() < filter.limit; ++it) {
        if (!filter.camera.empty() && it->value("camera", std::string()) != filter.camera)
            continue;
        if (!kind.empty() && it->value("kind", std::string()) != kind)
            continue;
        list.push_back(*it);
    }
    return list;
}

std::string EventLog::error() const
{
    ite::MutexLocker lock(mutex_);
    return error_;
}

} // namespace qvhost
