#include "host/record/SegmentFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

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
    const auto layout = FragmentedMp4::scan(part);
    if (!layout) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    if (!layout->hasMovie || layout->fragments == 0) {
        if (::unlink(part.c_str()) != 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        return std::string();
    }
    if (layout->wholeEnd < layout->size && ::truncate(part.c_str(), static_cast<off_t>(layout->wholeEnd)) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const auto name = publish(part);
    if (!name)
        error = std::strerror(errno);
    return name;
}

void SegmentFiles::tidyAll(const std::string& outDir)
{
    forEachFile(outDir, [](const fs::directory_entry& file) {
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
    });
}

void SegmentFiles::forEachFile(const std::string& outDir, const std::function<void(const fs::directory_entry&)>& visit)
{
    std::error_code ec;
    for (const auto& camera : fs::directory_iterator(outDir, ec)) {
        if (!camera.is_directory(ec))
            continue;
        for (const auto& encoder : fs::directory_iterator(camera.path(), ec)) {
            if (!encoder.is_directory(ec))
                continue;
            for (const auto& file : fs::directory_iterator(encoder.path(), ec)) {
                if (file.is_regular_file(ec))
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
