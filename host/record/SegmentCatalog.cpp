/*
 * Builds the listing from the disk on each call, without a cache: list() walks camera, encoder and
 * file, keeps the entries whose names and types fit, and has FragmentedMp4 measure each one.
 * find() repeats that walk and compares text, so one lookup costs a full scan. A folder that
 * cannot be opened adds nothing to the result.
 */
#include "host/record/SegmentCatalog.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "host/record/FragmentedMp4.h"
#include "host/record/SegmentFiles.h"

namespace qvhost {

namespace fs = std::filesystem;

namespace {

// The encoder folders are named by their number alone.
std::optional<int> encoderOf(const std::string& name)
{
    // At most two digits, so stoi cannot overflow: "12" gives 12, while "123" and "1a" give
    // nothing.
    if (name.empty() || name.size() > 2 || !std::all_of(name.begin(), name.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(name);
}

} // namespace

std::vector<SegmentCatalog::Segment> SegmentCatalog::list(const std::string& outDir)
{
    std::vector<Segment> segments;
    std::error_code ec;
    for (const auto& camera : fs::directory_iterator(outDir, ec)) {
        if (!camera.is_directory(ec) || camera.is_symlink(ec))
            continue;
        for (const auto& encoder : fs::directory_iterator(camera.path(), ec)) {
            const auto number = encoderOf(encoder.path().filename().string());
            if (!number || !encoder.is_directory(ec) || encoder.is_symlink(ec))
                continue;
            for (const auto& file : fs::directory_iterator(encoder.path(), ec)) {
                const std::string name = file.path().filename().string();
                const auto start = SegmentFiles::startOf(name);
                // startOf() ignores what follows the time stamp, so it is the extension test that
                // keeps "….mp4.part" files out.
                if (file.path().extension() != ".mp4" || !start || !file.is_regular_file(ec) || file.is_symlink(ec))
                    continue;
                Segment segment { camera.path().filename().string(), *number, name, file.path().string(), *start };
                // A file that cannot be scanned is still listed, with seconds and bytes left at 0.
                if (const auto layout = FragmentedMp4::scan(segment.path)) {
                    segment.seconds = layout->seconds();
                    segment.bytes = layout->size;
                }
                segments.push_back(std::move(segment));
            }
        }
    }
    // The stamp runs from year to second in UTC, so order by name is order by start time.
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
        return std::tie(a.camera, a.encoder, a.name) < std::tie(b.camera, b.encoder, b.name);
    });
    return segments;
}

std::optional<SegmentCatalog::Segment> SegmentCatalog::find(
    const std::string& outDir, const std::string& camera, const std::string& encoder, const std::string& name)
{
    for (Segment& segment : list(outDir))
        if (segment.camera == camera && std::to_string(segment.encoder) == encoder && segment.name == name)
            return std::move(segment);
    return std::nullopt;
}

} // namespace qvhost
