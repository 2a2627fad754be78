#pragma once
// A recorder's pause for a write that failed (no space, an I/O error, the
// folder gone) and its end: what it tells whoever watches the recordings
// (the link events' "recording_paused", begin and end).

#include <chrono>
#include <functional>
#include <string>

namespace qvhost {

struct RecordingPause {
    std::string camera; // the camera's id
    int encoder = 0;
    bool paused = true; // false: the recording resumed
    std::string file; // the file that could not be written, or that the recording resumed in
    std::string cause; // the system's error text while paused
    std::chrono::system_clock::time_point at;

    using Listener = std::function<void(const RecordingPause&)>;
};

} // namespace qvhost
