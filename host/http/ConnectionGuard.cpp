#include "host/http/ConnectionGuard.h"

#include <sys/socket.h>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

thread_local ConnectionGuard::Id currentConnection = 0;

} // namespace

ConnectionGuard::ConnectionGuard(Limits limits, Now now)
    : now_(std::move(now))
{
    ite::MutexLocker lock(mutex_);
    limits_ = limits;
}

ConnectionGuard::~ConnectionGuard()
{
    stopWatch();
}

ConnectionGuard::Id ConnectionGuard::current()
{
    return currentConnection;
}

void ConnectionGuard::setCurrent(Id id)
{
    currentConnection = id;
}

bool ConnectionGuard::evictOldest(const std::string& address)
{
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        const Connection& c = it->second;
        if (c.fd < 0 || !c.reading || (!address.empty() && c.address != address))
            continue;
        if (oldest == connections_.end() || c.since < oldest->second.since)
            oldest = it;
    }
    if (oldest == connections_.end())
        return false;
    // Its own thread sees the end of the stream, releases and closes it.
    ::shutdown(oldest->second.fd, SHUT_RDWR);
    oldest->second.fd = -1;
    return true;
}

ConnectionGuard::Id ConnectionGuard::admit(int fd, const std::string& address)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    std::size_t total = 0;
    std::size_t fromAddress = 0;
    for (const auto& [id, c] : connections_) {
        if (c.fd < 0)
            continue;
        ++total;
        if (c.address == address)
            ++fromAddress;
    }
    if (fromAddress >= limits_.perAddress) {
        if (!evictOldest(address))
            return 0;
        // The room it made counts in all as well.
        --total;
    }
    if (total >= limits_.total && !evictOldest(""))
        return 0;
    const Id id = nextId_++;
    connections_[id] = Connection { fd, address, now, true, now + limits_.requestDeadline };
    return id;
}

void ConnectionGuard::widen(std::size_t extra)
{
    ite::MutexLocker lock(mutex_);
    limits_.total += extra;
    limits_.perAddress += extra;
}

void ConnectionGuard::reading(Id id)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    if (const auto found = connections_.find(id); found != connections_.end()) {
        found->second.reading = true;
        found->second.since = now;
        found->second.deadline = now + limits_.requestDeadline;
    }
}

void ConnectionGuard::served(Id id)
{
    ite::MutexLocker lock(mutex_);
    if (const auto found = connections_.find(id); found != connections_.end())
        found->second.reading = false;
}

void ConnectionGuard::release(Id id)
{
    ite::MutexLocker lock(mutex_);
    connections_.erase(id);
}

std::size_t ConnectionGuard::expire()
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    std::size_t count = 0;
    for (auto& [id, c] : connections_) {
        if (c.fd >= 0 && c.reading && c.deadline <= now) {
            ::shutdown(c.fd, SHUT_RDWR);
            c.fd = -1;
            ++count;
        }
    }
    return count;
}

void ConnectionGuard::closeAll()
{
    ite::MutexLocker lock(mutex_);
    for (auto& [id, c] : connections_) {
        if (c.fd >= 0)
            ::shutdown(c.fd, SHUT_RDWR);
        c.fd = -1;
    }
}

void ConnectionGuard::startWatch()
{
    {
        ite::MutexLocker lock(mutex_);
        if (watching_)
            return;
        watching_ = true;
    }
    watch_ = std::thread([this] {
        for (;;) {
            {
                ite::MutexLocker lock(mutex_);
                wake_.waitFor(mutex_, std::chrono::milliseconds(100));
                if (!watching_)
                    return;
            }
            expire();
        }
    });
}

void ConnectionGuard::stopWatch()
{
    {
        ite::MutexLocker lock(mutex_);
        watching_ = false;
    }
    wake_.notifyAll();
    if (watch_.joinable())
        watch_.join();
}

} // namespace qvhost
