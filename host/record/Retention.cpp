#include "host/record/Retention.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "host/record/FreeSpace.h"
#include "host/record/SegmentFiles.h"
#include "host/record/SystemFreeSpace.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace fs = std::filesystem;

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;

struct Segment {
    fs::path path;
    uint64_t bytes;
    fs::file_time_type ended;
};

struct Listing {
    std::vector<Segment> finished; // oldest first
    std::map<fs::path, uint64_t> newest; // bytes of each encoder folder's newest finished segment
    std::vector<std::pair<fs::path, uint64_t>> open; // folder and bytes of each temporary file
    uint64_t total = 0;
};

uint64_t bytesOf(double gib)
{
    return static_cast<uint64_t>(std::max(0.0, gib) * kGiB);
}

uint64_t minus(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

Retention::Retention(std::string outDir, Limits limits, Now now, const FreeSpace* space)
    : outDir_(std::move(outDir))
    , limits_(limits)
    , now_(std::move(now))
    , space_(space ? *space : SystemFreeSpace::instance())
{
}

bool Retention::shortOfSpace() const
{
    if (!bySpace())
        return false;
    const std::optional<FreeSpace::Figures> disk = space_.of(outDir_);
    return disk && disk->available < keptFree_.load();
}

int Retention::apply(const std::string& keep)
{
    if (!active())
        return 0;
    ite::MutexLocker lock(passMutex_);
    Listing listing;
    std::vector<std::string> links;
    SegmentFiles::forEachFile(
        outDir_,
        [&](const fs::directory_entry& file) {
            std::error_code ec;
            const fs::path& path = file.path();
            const uint64_t bytes = file.file_size(ec);
            if (ec)
                return;
            if (path.extension() == ".part" && path.stem().extension() == ".mp4") {
                listing.total += bytes;
                listing.open.emplace_back(path.parent_path(), bytes);
            } else if (path.extension() == ".mp4") {
                listing.total += bytes;
                listing.finished.push_back({ path, bytes, file.last_write_time(ec) });
            }
        },
        [&](const std::string& link) { links.push_back(link); });
    // Once per link, not at every pass.
    for (const std::string& link : links)
        if (skipped_.insert(link).second)
            std::printf("qvhost: retention: skipped %s: a symbolic link\n", link.c_str());
    std::sort(listing.finished.begin(), listing.finished.end(),
        [](const Segment& a, const Segment& b) { return a.ended != b.ended ? a.ended < b.ended : a.path < b.path; });
    for (const Segment& segment : listing.finished)
        listing.newest[segment.path.parent_path()] = segment.bytes;

    // Ages by the file's time (when its last fragment was written) against
    // the host's clock.
    const auto now = fs::file_time_type::clock::now() + (now_() - std::chrono::system_clock::now());
    const auto oldest = now
        - std::chrono::duration_cast<fs::file_time_type::duration>(
            std::chrono::duration<double>(limits_.hours.value_or(0) * 3600));
    const uint64_t budget = limits_.gib ? bytesOf(*limits_.gib) : kUnbounded;

    // What the recordings may take: the budget, and on the disk what they
    // take now and what is free, less the free space to keep.
    const std::optional<FreeSpace::Figures> disk = bySpace() ? space_.of(outDir_) : std::nullopt;
    const uint64_t keepFree = !disk
        ? 0
        : std::max(bytesOf(limits_.freeGib.value_or(0)),
            static_cast<uint64_t>(double(disk->size) * std::clamp(limits_.freePercent.value_or(0), 0.0, 100.0) / 100));
    const uint64_t room = disk ? std::min(budget, minus(listing.total + disk->available, keepFree)) : budget;
    // At most half of it in segments being written: the other half holds
    // finished ones, which may go when space runs short.
    const uint64_t limit = room == kUnbounded
        ? kUnbounded
        : std::max<uint64_t>(1, room / (2 * std::max<std::size_t>(1, listing.open.size())));
    segmentLimit_.store(limit);
    // What the segments being written are about to take, each as much as
    // its folder's last one, or as the largest last one when its folder has
    // none yet (within the bound): room kept on the disk for them, so that
    // they do not fill it before the next pass.
    uint64_t largest = 0;
    for (const auto& [folder, bytes] : listing.newest)
        largest = std::max(largest, bytes);
    uint64_t growth = 0;
    if (disk)
        for (const auto& [folder, bytes] : listing.open) {
            const auto newest = listing.newest.find(folder);
            growth += minus(std::min(limit, newest != listing.newest.end() ? newest->second : largest), bytes);
        }
    // A pause's segment: room for the next one, as large, to be begun.
    const fs::path kept = fs::path(keep).lexically_normal();
    for (const Segment& segment : listing.finished)
        if (disk && !keep.empty() && segment.path.lexically_normal() == kept)
            growth += segment.bytes;

    keptFree_.store(keepFree + growth);
    uint64_t available = disk ? disk->available : 0;
    int removed = 0;
    for (const Segment& segment : listing.finished) {
        if (!keep.empty() && segment.path.lexically_normal() == kept)
            continue;
        const bool tooOld = limits_.hours && segment.ended < oldest;
        const bool overBudget = limits_.gib && listing.total > budget;
        const bool underFree = disk && keepFree > 0 && available < keepFree + growth;
        const bool diskFull = disk && available < growth;
        if (!tooOld && !overBudget && !underFree && !diskFull)
            break;
        std::error_code ec;
        if (!fs::remove(segment.path, ec)) {
            std::printf("qvhost: retention: cannot remove %s: %s\n", segment.path.c_str(), ec.message().c_str());
            continue;
        }
        listing.total -= segment.bytes;
        available += segment.bytes;
        ++removed;
        removedSegments_.fetch_add(1);
        removedBytes_.fetch_add(segment.bytes);
        const char* why = tooOld ? "older than --keep-hours"
            : overBudget         ? "over --keep-gib"
            : underFree
            ? (bytesOf(limits_.freeGib.value_or(0)) >= keepFree ? "under --keep-free-gib" : "under --keep-free-percent")
            : "room for the segments being written on a full disk";
        std::printf("qvhost: retention: removed %s (%llu bytes, %s)\n", segment.path.c_str(),
            static_cast<unsigned long long>(segment.bytes), why);
    }
    return removed;
}

} // namespace qvhost
