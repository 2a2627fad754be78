#pragma once
// The time indexes of every encoder folder of the output folder, for the
// console's threads. A camera and an encoder are found among the folders
// that exist, by name, so no path is ever made of a request's text.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/record/SegmentIndex.h"
#include "platform/Mutex.h"

namespace qvhost {

class RecordingIndex {
public:
    struct Row {
        std::string camera; // the camera's folder
        int encoder = 0;
        SegmentIndex::Entry entry;
    };

    struct Segment {
        std::string path;
        SegmentIndex::Entry entry;
    };

    struct Page {
        std::vector<Row> rows;
        std::size_t total = 0;
    };

    explicit RecordingIndex(std::string outDir);

    // The camera folders and encoders there are, by camera and number.
    std::vector<std::pair<std::string, int>> encoders() const;

    // The finished segments of every encoder, newest first, from offset on.
    Page finished(std::size_t offset, std::size_t limit);
    // A finished segment by its camera folder, encoder and name.
    std::optional<Segment> find(const std::string& camera, const std::string& encoder, const std::string& name);
    // Nothing when the camera or the encoder has no folder.
    std::optional<std::vector<SegmentIndex::Span>> spans(
        const std::string& camera, const std::string& encoder, int64_t fromUs, int64_t toUs);
    // The playable segments (finished or being written) whose video
    // overlaps [fromUs, toUs), by start; nothing when the camera or the
    // encoder has no folder.
    std::optional<std::vector<Segment>> segments(
        const std::string& camera, const std::string& encoder, int64_t fromUs, int64_t toUs);

private:
    struct Folder {
        std::string camera;
        int encoder;
        std::string path;
    };
    std::vector<Folder> folders() const;
    // The folder's index, up to date; null when there is no such folder.
    SegmentIndex* indexOf(const std::string& camera, const std::string& encoder) REQUIRES(mutex_);

    const std::string outDir_;
    // Guards the indexes: one refresh at a time, and no reading of one
    // while another thread refreshes it.
    ite::Mutex mutex_;
    std::map<std::string, SegmentIndex> indexes_ GUARDED_BY(mutex_); // by folder path
};

} // namespace qvhost
