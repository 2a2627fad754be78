#include "host/soak/SoakCamera.h"

#include "host/session/CameraEncoder.h"
#include "host/session/ParamDescription.h"
#include "sdk/InterfaceIds.h"

namespace soak {

SoakCamera::SoakCamera(
    qvcip::BaseCameraManager* camera, std::string id, const std::array<const FixtureFrames*, kEncoders>& fixtures)
    : camera_(camera)
    , id_(std::move(id))
{
    camera3_ = static_cast<qvcip::BaseCameraManager3*>(camera_->queryInterface(qvcip::IID_BaseCameraManager3));
    if (camera3_) {
        if (const auto description = qvhost::ParamDescription::parse(camera3_->getParametersDescriptionXML())) {
            for (const auto& group : description->groups()) {
                for (const auto& param : group.params) {
                    paramIds_.push_back(param.id);
                    if (!param.readOnly)
                        writableIds_.push_back(param.id);
                }
            }
        }
    }
    for (int n = 0; n < kEncoders; ++n) {
        qvcip::CameraMediaEncoder2* encoder2 = qvhost::cameraEncoder(*camera_, n);
        if (!encoder2)
            continue;
        streams_[n] = std::make_unique<SoakStream>(encoder2, *fixtures[n]);
        streams_[n]->start();
    }
}

SoakCamera::~SoakCamera()
{
    stopStreams();
    for (auto& stream : streams_)
        stream.reset();
    if (camera3_)
        camera3_->releaseRef();
    camera_->releaseRef();
}

void SoakCamera::stopStreams()
{
    for (auto& stream : streams_)
        if (stream)
            stream->stop();
}

} // namespace soak
