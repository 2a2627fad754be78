#include "host/record/Retention.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/record/SegmentFiles.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace fs = std::filesystem;

namespace {

struct Segment {
    fs::path path;
    uint64_t bytes;
    fs::file_time_type ended;
};

} // namespace

Retention::Retention(std::string outDir, Limits limits, Now now)
    : outDir_(std::move(outDir))
    , limits_(limits)
    , now_(std::move(now))
{
}

int Retention::apply()
{
    if (!active())
        return 0;
    ite::MutexLocker lock(passMutex_);
    std::vector<Segment> finished;
    std::vector<std::string> links;
    uint64_t total = 0;
    SegmentFiles::forEachFile(
        outDir_,
        [&](const fs::directory_entry& file) {
            std::error_code ec;
            const fs::path& path = file.path();
            const uint64_t bytes = file.file_size(ec);
            if (ec)
                return;
            if (path.extension() == ".part" && path.stem().extension() == ".mp4") {
                total += bytes;
            } else if (path.extension() == ".mp4") {
                total += bytes;
                finished.push_back({ path, bytes, file.last_write_time(ec) });
            }
        },
        [&](const std::string& link) { links.push_back(link); });
    // Once per link, not at every pass.
    for (const std::string& link : links)
        if (skipped_.insert(link).second)
            std::printf("qvhost: retention: skipped %s: a symbolic link\n", link.c_str());
    std::sort(finished.begin(), finished.end(),
        [](const Segment& a, const Segment& b) { return a.ended != b.ended ? a.ended < b.ended : a.path < b.path; });

    // Ages by the file's time (when its last fragment was written) against
    // the host's clock.
    const auto now = fs::file_time_type::clock::now() + (now_() - std::chrono::system_clock::now());
    const auto oldest = now
        - std::chrono::duration_cast<fs::file_time_type::duration>(
            std::chrono::duration<double>(limits_.hours.value_or(0) * 3600));
    const auto budget = static_cast<uint64_t>(limits_.gib.value_or(0) * 1024 * 1024 * 1024);
    int removed = 0;
    for (const Segment& segment : finished) {
        const bool tooOld = limits_.hours && segment.ended < oldest;
        const bool overBudget = limits_.gib && total > budget;
        if (!tooOld && !overBudget)
            break;
        std::error_code ec;
        if (!fs::remove(segment.path, ec)) {
            std::printf("qvhost: retention: cannot remove %s: %s\n", segment.path.c_str(), ec.message().c_str());
            continue;
        }
        total -= segment.bytes;
        ++removed;
        removedSegments_.fetch_add(1);
        removedBytes_.fetch_add(segment.bytes);
        std::printf("qvhost: retention: removed %s (%llu bytes, %s)\n", segment.path.c_str(),
            static_cast<unsigned long long>(segment.bytes), tooOld ? "older than --keep-hours" : "over --keep-gib");
    }
    return removed;
}

} // namespace qvhost
