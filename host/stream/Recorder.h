#pragma once
// Writes one encoder's frames, as they come, to its elementary-stream file.
// A write that fails cuts the file back to its last whole frame and pauses
// the recording (one line, and the pause listener); every kRetryPeriod it
// tries again at the next keyframe, in the same file, and says when it
// resumes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "host/stream/RecordingPause.h"

namespace qvhost {

class Recorder {
public:
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    struct Options {
        std::string label = {}; // "camera 466 encoder 0", for the host's lines
        RecordingPause::Listener onPause = {};
        std::string camera = {}; // the camera's id and the encoder, for onPause
        int encoder = 0;
        SteadyNow now = std::chrono::steady_clock::now;
    };
    static constexpr std::chrono::seconds kRetryPeriod { 5 };

    explicit Recorder(std::string path);
    Recorder(std::string path, Options options);
    ~Recorder();

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file on the first frame (never one that exists); false
    // when the frame was not written (paused, or the write failed).
    bool write(const void* data, uint64_t size);
    // Closes; false when that failed.
    bool close();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    bool paused() const { return paused_; }

private:
    bool open();
    void pause(const std::string& cause);

    std::string path_;
    Options options_;
    int fd_ = -1;
    bool created_ = false;
    bool paused_ = false;
    uint64_t whole_ = 0; // bytes of whole frames in the file
    std::chrono::steady_clock::time_point retryAt_ {};
    std::string error_;
};

} // namespace qvhost
