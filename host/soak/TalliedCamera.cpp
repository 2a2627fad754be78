#include "host/soak/TalliedCamera.h"

#include "host/session/ParamDescription.h"

namespace soak {

TalliedCamera::TalliedCamera(qvcip::BaseCameraManager* camera, const qvcip::CameraInfo& record,
    qvhost::StreamFigures::Clock::time_point runStart, const std::array<const FixtureFrames*, kEncoders>& fixtures)
    : tallies_ { FrameTally(*fixtures[0]), FrameTally(*fixtures[1]) }
    , session_(std::make_unique<qvhost::CameraSession>(camera, record, std::string(), runStart,
          std::vector<qvhost::FrameSink*> { this }, qvhost::RecordSettings { qvhost::RecordSettings::Mode::Off }))
{
    if (qvcip::BaseCameraManager3* params = session_->parameters()) {
        if (const auto description = qvhost::ParamDescription::parse(params->getParametersDescriptionXML())) {
            for (const auto& group : description->groups()) {
                for (const auto& param : group.params) {
                    paramIds_.push_back(param.id);
                    if (!param.readOnly)
                        writableIds_.push_back(param.id);
                }
            }
        }
    }
    session_->startStreams();
}

void TalliedCamera::frame(const qvhost::DeliveredFrame& frame)
{
    if (frame.encoder >= 0 && frame.encoder < kEncoders)
        tallies_[frame.encoder].frame(frame.data, frame.size, frame.timestamp, frame.afterGap, frame.deliveredAt);
}

} // namespace soak
