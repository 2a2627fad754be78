#pragma once
// The finished segments of the output folder, as the console lists and
// serves them: a segment is only ever served from this listing, so no
// request names a path of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class SegmentCatalog {
public:
    struct Segment {
        std::string camera; // the camera's folder (its id made safe)
        int encoder = 0;
        std::string name; // "20261225T140500Z.mp4"
        std::string path;
        int64_t start = 0; // seconds since the Unix epoch, from the name
        double seconds = 0; // from its fragments
        uint64_t bytes = 0;
    };

    // Every finished segment under outDir, by camera, encoder and start.
    static std::vector<Segment> list(const std::string& outDir);
    // The listed segment of that camera folder, encoder and name.
    static std::optional<Segment> find(
        const std::string& outDir, const std::string& camera, const std::string& encoder, const std::string& name);
};

} // namespace qvhost
