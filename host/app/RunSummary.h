#pragma once
// The figures of a finished run, per camera and encoder: shown on standard
// output and written as summary.json beside the recordings.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/session/CameraSession.h"
#include "host/session/StreamFigures.h"

namespace qvhost {

class RunSummary {
public:
    struct Encoder {
        int number = 0;
        std::string recording; // file name in the output folder; empty without frames
        std::string snapshot; // likewise, empty when none was made
        StreamFigures::Snapshot figures;
        std::optional<SegmentRecorder::Figures> segments; // when recorded as MP4
    };
    struct Camera {
        std::string id;
        CameraSession::Signal signal;
        std::vector<Encoder> encoders;
    };

    // Takes the camera's figures; call once its streams have stopped.
    void add(const CameraSession& camera);
    // Cameras of the state file that never appeared.
    void addMissing(const std::string& id) { missing_.push_back(id); }
    void setElapsed(std::chrono::steady_clock::duration elapsed) { elapsed_ = elapsed; }

    std::vector<Camera>& cameras() { return cameras_; }

    void print(std::FILE* out) const;
    // Writes the JSON document; false when the file cannot be written, with
    // error saying why.
    bool write(const std::string& path, std::string& error) const;
    // True when frames came to be recorded as segments and not one of them
    // could be written: the output folder could not be written all along.
    bool nothingRecorded() const;

private:
    std::vector<Camera> cameras_;
    std::vector<std::string> missing_;
    std::chrono::steady_clock::duration elapsed_ {};
};

} // namespace qvhost
