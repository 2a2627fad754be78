#pragma once
// The file names of the recordings: DIR/<camera>/<encoder>/<UTC start>.mp4,
// written as <name>.mp4.part until closed. Nothing here ever replaces a file
// that exists.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qvhost {

class SegmentFiles {
public:
    static constexpr const char* kPartSuffix = ".part";

    // The encoder's folder under the output folder.
    static std::string folder(const std::string& outDir, const std::string& fileID, int encoder);
    // A temporary name in folder for a segment starting at the timestamp
    // (microseconds since the Unix epoch) whose final and temporary names
    // are both free: "20261225T140500Z", then "-1", "-2" ... appended.
    static std::string freshPart(const std::string& folder, uint64_t startUs);
    // The final name of a temporary one.
    static std::string finalName(const std::string& part);
    // Renames a temporary file to its final name, or to the next free one
    // when that is taken; the name given, or nothing with errno set.
    static std::optional<std::string> publish(const std::string& part);
    // Makes what a crash or a failed write left readable: cuts a temporary
    // file after its last whole fragment and publishes it, or removes it
    // when it holds no fragment. The final name, or empty when removed.
    static std::optional<std::string> tidy(const std::string& part, std::string& error);
    // tidy() for every temporary file under the output folder's encoder
    // folders, one line each on standard output, and one for each symbolic
    // link passed over.
    static void tidyAll(const std::string& outDir);
    // Every regular file in the output folder's encoder folders
    // (DIR/<camera>/<encoder>/); unreadable folders are passed over, and so
    // is every symbolic link, file or folder, which goes to skipped.
    static void forEachFile(const std::string& outDir,
        const std::function<void(const std::filesystem::directory_entry&)>& visit,
        const std::function<void(const std::string&)>& skipped = {});
    // The start time of a segment's name (seconds since the Unix epoch).
    static std::optional<int64_t> startOf(const std::string& name);
};

} // namespace qvhost
