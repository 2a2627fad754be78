#pragma once
// The link records kept across a restart: one compact binary file in the
// state folder holding every camera's history buckets and episode state,
// replaced whole or not at all
// (AtomicFile). A file that cannot be read back is renamed
// aside and the records start empty, as the host's state file is.
//
// Layout, little-endian: the 8 bytes "QVLINK1\n"; u32 camera count; per
// camera u16 id length, the id, u32 state length, the episode state as JSON
// text, u16 bucket count (at most 1440) and that many 36-byte buckets in
// field order; last the FNV-1a 64 hash of everything before it.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "host/health/LinkHistory.h"

namespace qvhost {

class LinkHistoryFile {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, Malformed };

    struct Record {
        LinkHistory history;
        nlohmann::json state; // EpisodeRules::state()
    };
    using Records = std::map<std::string, Record>;

    explicit LinkHistoryFile(std::string path);

    // Reads the file into records (emptied first). A malformed file is kept
    // aside (keptAs()) and gives no records; error() says why.
    LoadResult load(Records& records);

    // The bytes of a file and back; parse throws std::runtime_error on a
    // malformed one.
    static std::string serialize(const Records& records);
    static Records parse(const std::string& bytes);

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    const std::string& keptAs() const { return keptAs_; }

private:
    std::string path_;
    std::string error_;
    std::string keptAs_;
};

} // namespace qvhost
