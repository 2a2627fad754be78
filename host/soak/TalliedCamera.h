#pragma once
// One camera of the soak: the host's own camera session with recording off,
// both encoders streamed, every frame it delivers placed in its encoder's
// tally; and the advanced parameters its description lists.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/session/CameraSession.h"
#include "host/soak/FrameTally.h"
#include "host/stream/FrameSink.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/CameraInfo.h"

namespace soak {

class TalliedCamera : public qvhost::FrameSink {
public:
    static constexpr int kEncoders = qvhost::CameraSession::kEncoders;

    // Takes over the caller's reference to camera; fixtures[n] is the video
    // encoder n sends. Starts both streams.
    TalliedCamera(qvcip::BaseCameraManager* camera, const qvcip::CameraInfo& record,
        qvhost::StreamFigures::Clock::time_point runStart, const std::array<const FixtureFrames*, kEncoders>& fixtures);

    const std::string& id() const { return session_->id(); }
    qvhost::CameraSession& session() { return *session_; }
    const FrameTally& tally(int encoder) const { return tallies_[encoder]; }
    // Every parameter id of the description, and those the host may write.
    const std::vector<std::string>& paramIds() const { return paramIds_; }
    const std::vector<std::string>& writableIds() const { return writableIds_; }

    void frame(const qvhost::DeliveredFrame& frame) override;

private:
    std::array<FrameTally, kEncoders> tallies_;
    std::vector<std::string> paramIds_;
    std::vector<std::string> writableIds_;
    // After the tallies: the session, which hands them frames, goes first.
    std::unique_ptr<qvhost::CameraSession> session_;
};

} // namespace soak
