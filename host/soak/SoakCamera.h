#pragma once
// One camera of the soak: the camera object the host got, both encoders
// streamed on threads of their own, and the advanced parameters its
// description lists.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/soak/SoakStream.h"
#include "sdk/BaseCameraManager.h"

namespace soak {

class SoakCamera {
public:
    static constexpr int kEncoders = 2;

    // Takes over the caller's reference to camera; fixtures[n] is the video
    // encoder n sends. Starts both streams.
    SoakCamera(
        qvcip::BaseCameraManager* camera, std::string id, const std::array<const FixtureFrames*, kEncoders>& fixtures);
    // Stops the streams and releases the readers, the encoders and the
    // camera, in this order.
    ~SoakCamera();

    SoakCamera(const SoakCamera&) = delete;
    SoakCamera& operator=(const SoakCamera&) = delete;

    const std::string& id() const { return id_; }
    // Null for an encoder the camera did not give.
    SoakStream* stream(int encoder) const { return streams_[encoder].get(); }
    void stopStreams();

    // The camera through its parameter interface level, or null.
    qvcip::BaseCameraManager3* parameters() const { return camera3_; }
    // Every parameter id of the description, and those the host may write.
    const std::vector<std::string>& paramIds() const { return paramIds_; }
    const std::vector<std::string>& writableIds() const { return writableIds_; }

private:
    qvcip::BaseCameraManager* camera_;
    qvcip::BaseCameraManager3* camera3_ = nullptr;
    std::string id_;
    std::vector<std::string> paramIds_;
    std::vector<std::string> writableIds_;
    std::array<std::unique_ptr<SoakStream>, kEncoders> streams_;
};

} // namespace soak
