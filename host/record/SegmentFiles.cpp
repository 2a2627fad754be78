#include "host/record/SegmentFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "host/record/EditList.h"
#include "host/record/FragmentedMp4.h"

namespace qvhost {

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file left unfinished says how long its whole fragments last, as a
// closed one does (best effort: players read it without).
void writeDurations(int fd, const FragmentedMp4::Layout& layout)
{
    std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(layout.wholeEnd, 64 * 1024)));
    if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return;
    const auto placed = EditList::locate(head.data(), head.size());
    if (!placed || placed->trackTimescale != layout.timescale || layout.endTime < layout.firstTime)
        return;
    for (const EditList::Patch& patch : EditList::durations(*placed, layout.endTime - layout.firstTime))
        if (::pwrite(fd, patch.bytes, sizeof patch.bytes, static_cast<off_t>(patch.at)) != sizeof patch.bytes)
            return;
}

} // namespace

std::string SegmentFiles::folder(const std::string& outDir, const std::string& fileID, int encoder)
{
    return outDir + "/" + fileID + "/" + std::to_string(encoder);
}

std::string SegmentFiles::freshPart(const std::string& folder, uint64_t startUs)
{
    const std::time_t seconds = static_cast<std::time_t>(startUs / 1000000);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int n = 0;; ++n) {
        const std::string base = folder + "/" + stamp + (n ? "-" + std::to_string(n) : std::string()) + ".mp4";
        if (!exists(base) && !exists(base + kPartSuffix))
            return base + kPartSuffix;
    }
}

std::string SegmentFiles::finalName(const std::string& part)
{
    return endsWith(part, kPartSuffix) ? part.substr(0, part.size() - std::strlen(kPartSuffix)) : part;
}

std::optional<std::string> SegmentFiles::publish(const std::string& part)
{
    const std::string wanted = finalName(part);
    const std::string stem = wanted.substr(0, wanted.size() - 4);
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n ? stem + "-" + std::to_string(n) + ".mp4" : wanted;
        if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

std::optional<std::string> SegmentFiles::tidy(const std::string& part, std::string& error)
{
    // Cut where it is: a link put in its place is refused, not followed.
    const int fd = ::open(part.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const auto layout = fd >= 0 ? FragmentedMp4::scan(fd) : std::nullopt;
    if (!layout) {
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const bool cutFailed = layout->hasMovie && layout->fragments > 0 && layout->wholeEnd < layout->size
        && ::ftruncate(fd, static_cast<off_t>(layout->wholeEnd)) != 0;
    const int cutErrno = errno;
    if (!cutFailed && layout->hasMovie && layout->fragments > 0)
        writeDurations(fd, *layout);
    ::close(fd);
    if (cutFailed) {
        error = std::strerror(cutErrno);
        return std::nullopt;
    }
    if (!layout->hasMovie || layout->fragments == 0) {
        if (::unlink(part.c_str()) != 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        return std::string();
    }
    const auto name = publish(part);
    if (!name)
        error = std::strerror(errno);
    return name;
}

void SegmentFiles::tidyAll(const std::string& outDir)
{
    forEachFile(
        outDir,
        [](const fs::directory_entry& file) {
            const std::string path = file.path().string();
            if (!endsWith(path, std::string(".mp4") + kPartSuffix))
                return;
            std::string error;
            const auto name = tidy(path, error);
            if (!name)
                std::printf("qvhost: cannot tidy %s: %s\n", path.c_str(), error.c_str());
            else if (name->empty())
                std::printf("qvhost: removed %s: an unfinished segment without a whole fragment\n", path.c_str());
            else
                std::printf("qvhost: finished %s as %s, up to its last whole fragment\n", path.c_str(), name->c_str());
        },
        [](const std::string& link) { std::printf("qvhost: recovery: skipped %s: a symbolic link\n", link.c_str()); });
}

void SegmentFiles::forEachFile(const std::string& outDir, const std::function<void(const fs::directory_entry&)>& visit,
    const std::function<void(const std::string&)>& skipped)
{
    // What each entry is itself (lstat), so that no link leads out of the
    // folder.
    const auto kind = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::symlink && skipped)
            skipped(entry.path().string());
        return ec ? fs::file_type::unknown : type;
    };
    std::error_code ec;
    for (const auto& camera : fs::directory_iterator(outDir, ec)) {
        if (kind(camera) != fs::file_type::directory)
            continue;
        for (const auto& encoder : fs::directory_iterator(camera.path(), ec)) {
            if (kind(encoder) != fs::file_type::directory)
                continue;
            for (const auto& file : fs::directory_iterator(encoder.path(), ec)) {
                if (kind(file) == fs::file_type::regular)
                    visit(file);
            }
        }
    }
}

std::optional<int64_t> SegmentFiles::startOf(const std::string& name)
{
    std::tm utc {};
    const char* end = ::strptime(name.c_str(), "%Y%m%dT%H%M%SZ", &utc);
    if (!end)
        return std::nullopt;
    return static_cast<int64_t>(::timegm(&utc));
}

} // namespace qvhost
