#pragma once
// What the console shows of the run: every camera with its signal and the
// figures of its encoders, copied from the sessions on each main-loop tick
// so that the server's threads never touch a session.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/session/CameraSession.h"
#include "platform/Mutex.h"

namespace qvhost {

class ConsoleModel {
public:
    struct Encoder {
        int number = 0;
        bool streaming = false; // the encoder has a reader thread
        double framesPerSecond = 0.0; // since the previous tick
        double kbitPerSecond = 0.0;
        uint64_t frames = 0;
        uint64_t dropMarks = 0;
        uint64_t bytes = 0; // of the frames delivered
        uint64_t readerReopens = 0;
        std::optional<double> firstFrameSeconds; // from the run's start
        std::optional<double> lastFrameSeconds; // from the run's start
        // What the encoder's recording did, when it is recorded.
        struct Recording {
            bool segmented = false; // MP4 segments; else one raw file
            uint64_t bytes = 0; // written
            uint64_t segments = 0;
            uint64_t writeErrors = 0;
            double secondsLost = 0;
            bool paused = false;
        };
        std::optional<Recording> recording;
    };
    struct Camera {
        std::string id;
        CameraSession::Signal signal;
        std::vector<Encoder> encoders;
        // The camera's parameters, or null. The camera object lives until
        // the sessions are cleared, after the server has stopped.
        qvcip::BaseCameraManager3* parameters = nullptr;
    };

    // On the main thread, once a tick.
    void publish(const std::vector<const CameraSession*>& sessions, std::chrono::steady_clock::duration elapsed);

    // The cameras and the run's time at the latest tick, read together.
    struct Tick {
        std::vector<Camera> cameras;
        std::chrono::steady_clock::duration elapsed {};
    };

    // For a model fed without sessions (tests, tools).
    void publish(Tick tick);

    std::vector<Camera> cameras() const;
    Tick latest() const;
    std::optional<Camera> camera(const std::string& id) const;
    // The table as the JSON endpoint gives it.
    nlohmann::json toJson() const;

private:
    struct Seen {
        uint64_t frames = 0;
        uint64_t bytes = 0;
        std::chrono::steady_clock::duration at {};
    };

    // The main thread's own: the counts at the previous tick, for the rates.
    std::map<std::string, Seen> seen_;

    // Guards cameras_ and elapsed_: written by the main thread, read by the
    // server's threads. Nothing else is locked while it is held.
    mutable ite::Mutex mutex_;
    std::vector<Camera> cameras_ GUARDED_BY(mutex_);
    std::chrono::steady_clock::duration elapsed_ GUARDED_BY(mutex_) {};
};

} // namespace qvhost
