#pragma once
// One camera as the host uses it: the camera object from the discovery
// object, both encoders streamed and recorded, and the signal figures read
// from its advanced parameters.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/record/RecordSettings.h"
#include "host/session/EncoderStream.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/CameraInfo.h"

namespace qvhost {

class CameraSession {
public:
    // What the advanced parameters told at the last refresh; "-" where the
    // camera gave no value.
    struct Signal {
        std::string receiver = "-";
        std::string channel = "-";
        std::string present = "-";
        std::string strength = "-";
        std::string quality = "-";
    };

    // Takes over the caller's reference to camera. Recordings go to
    // outDir as settings say; every frame also goes to each of sinks, which
    // must outlive the session.
    CameraSession(qvcip::BaseCameraManager* camera, const qvcip::CameraInfo& record, const std::string& outDir,
        StreamFigures::Clock::time_point runStart, std::vector<FrameSink*> sinks = {},
        RecordSettings settings = { RecordSettings::Mode::H264 });
    // Stops the streams and releases, in this order, the readers, the
    // encoders and the camera object.
    ~CameraSession();

    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // Gets the encoders that are still missing and starts their threads;
    // called again while an encoder is missing.
    void startStreams();
    void stopStreams();
    // Reads the signal figures again (on the host's main thread).
    void refreshSignal();

    const std::string& id() const { return id_; }
    // The camera's id made safe as a file-name part.
    const std::string& fileID() const { return fileID_; }
    const qvcip::CameraInfo& record() const { return record_; }
    const Signal& signal() const { return signal_; }
    // The camera object, for its encoders' descriptions.
    qvcip::BaseCameraManager& camera() const { return *camera_; }
    // The camera's advanced parameters, or null when it offers none.
    qvcip::BaseCameraManager3* parameters() const { return camera3_; }
    const EncoderStream* stream(int encoder) const { return streams_[encoder].get(); }
    EncoderStream* stream(int encoder) { return streams_[encoder].get(); }
    // True when an encoder is missing or hands out no reader: the host asks
    // the discovery object for the camera again to have it bound.
    bool wantsCamera() const;

    static constexpr int kEncoders = 2;

private:
    std::string param(const char* name) const;

    qvcip::BaseCameraManager* camera_;
    // The same object through its third interface level, or null.
    qvcip::BaseCameraManager3* camera3_ = nullptr;
    qvcip::CameraInfo record_;
    std::string id_;
    std::string fileID_;
    std::string outDir_;
    StreamFigures::Clock::time_point runStart_;
    Signal signal_;
    std::vector<FrameSink*> sinks_;
    RecordSettings settings_;
    std::array<std::unique_ptr<EncoderStream>, kEncoders> streams_;
};

} // namespace qvhost
