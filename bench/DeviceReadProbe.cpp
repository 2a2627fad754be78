#include "bench/DeviceReadProbe.h"

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace bench::probe {

namespace {

using GetData = int (*)(int, int, char*);

// Bytes of a frame's data that identify it.
constexpr std::size_t kPrint = 32;

std::atomic<bool> used { false };
std::atomic<int64_t> cpuNanoseconds { 0 };
std::atomic<uint64_t> bytes { 0 };

int64_t threadCpuNow()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t { t.tv_sec } * 1000000000 + t.tv_nsec;
}

uint64_t fingerprint(uint16_t pid, const uint8_t* data)
{
    // FNV-1a over the PID and the first bytes.
    uint64_t hash = 1469598103934665603ull ^ pid;
    for (std::size_t i = 0; i < kPrint; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

class Completions {
public:
    // A payload unit start on pid whose frame data begin at data (or none
    // known): the previous frame of that handle and PID is complete now.
    void frameStart(int handle, uint16_t pid, std::optional<uint64_t> print, std::chrono::steady_clock::time_point now)
    {
        std::lock_guard lock(mutex_);
        std::optional<uint64_t>& pending = pending_[{ handle, pid }];
        if (pending) {
            if (completed_.size() > 100000)
                completed_.clear();
            completed_[*pending] = now;
        }
        pending = print;
    }

    std::optional<std::chrono::steady_clock::time_point> find(uint64_t print) const
    {
        std::lock_guard lock(mutex_);
        const auto it = completed_.find(print);
        if (it == completed_.end())
            return std::nullopt;
        return it->second;
    }

private:
    // Guards pending_ and completed_.
    mutable std::mutex mutex_;
    std::map<std::pair<int, uint16_t>, std::optional<uint64_t>> pending_;
    std::unordered_map<uint64_t, std::chrono::steady_clock::time_point> completed_;
};

Completions& completions()
{
    static Completions instance;
    return instance;
}

// The frame data in a payload unit start packet: after the adaptation field
// and the PES header; none when fewer than kPrint bytes are there.
std::optional<uint64_t> frameStartPrint(uint16_t pid, const uint8_t* p)
{
    std::size_t offset = (p[3] & 0x20) ? 5 + std::size_t { p[4] } : 4;
    if (!(p[3] & 0x10) || offset + 9 > 188)
        return std::nullopt;
    const uint8_t* pes = p + offset;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
        return std::nullopt;
    offset += 9 + std::size_t { pes[8] };
    if (offset + kPrint > 188)
        return std::nullopt;
    return fingerprint(pid, p + offset);
}

void scan(int handle, const uint8_t* data, std::size_t size, std::chrono::steady_clock::time_point now)
{
    // The reader reads whole packets once it is in sync.
    if (size % 188 != 0)
        return;
    for (const uint8_t* p = data; p < data + size; p += 188) {
        if (p[0] != 0x47 || !(p[1] & 0x40) || (p[1] & 0x80))
            continue;
        const auto pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        if (pid == 0x111 || pid == 0x131)
            completions().frameStart(handle, pid, frameStartPrint(pid, p), now);
    }
}

} // namespace

bool active()
{
    return used.load();
}

std::chrono::nanoseconds readCpuTime()
{
    return std::chrono::nanoseconds(cpuNanoseconds.load());
}

uint64_t bytesRead()
{
    return bytes.load();
}

std::optional<std::chrono::steady_clock::time_point> completedAt(uint16_t pid, const uint8_t* data, std::size_t size)
{
    if (size < kPrint)
        return std::nullopt;
    return completions().find(fingerprint(pid, data));
}

} // namespace bench::probe

extern "C" int DTV_GetData(int handle, int size, char* buffer)
{
    using namespace bench::probe;
    static const auto real = reinterpret_cast<GetData>(dlsym(RTLD_NEXT, "DTV_GetData"));
    used.store(true);
    const int64_t before = threadCpuNow();
    const int n = real(handle, size, buffer);
    const auto now = std::chrono::steady_clock::now();
    cpuNanoseconds.fetch_add(threadCpuNow() - before);
    if (n > 0) {
        bytes.fetch_add(static_cast<uint64_t>(n));
        const int64_t scanStart = threadCpuNow();
        scan(handle, reinterpret_cast<const uint8_t*>(buffer), static_cast<std::size_t>(n), now);
        // The probe's own scan is the benchmark's cost, not the plug-in's.
        cpuNanoseconds.fetch_add(threadCpuNow() - scanStart);
    }
    return n;
}
