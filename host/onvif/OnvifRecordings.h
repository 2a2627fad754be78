#pragma once
// A camera's recordings as the recording search and replay services name
// them: one per encoder with a folder of segments ("recording_<encoder>"),
// with the times its spans cover.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class RecordingIndex;

class OnvifRecordings {
public:
    struct Recording {
        std::string token;
        int encoder = 0;
        std::optional<int64_t> fromUs; // the first span's start; none without video
        std::optional<int64_t> toUs; // the last span's end
        bool recording = false; // a segment is being written
    };

    OnvifRecordings(RecordingIndex& index, const std::string& camera);

    std::vector<Recording> all() const;
    std::optional<Recording> find(const std::string& token) const;

    static std::string tokenOf(int encoder);
    // The encoder of "recording_<encoder>", or nothing.
    static std::optional<int> encoderOf(const std::string& token);

private:
    Recording describe(int encoder) const;

    RecordingIndex& index_;
    const std::string folder_; // the camera's folder name
};

} // namespace qvhost
