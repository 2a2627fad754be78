/*
 * Answers the host's questions about one video stream of a camera and makes its live stream
 * readers. The encoder keeps only a camera pointer and a stream number, so geometry and readers
 * come from whatever receiver the camera is bound to at the time of the call, looked up under the
 * camera mutex. The bit-rate ceiling is a constant, and the calls that answer NotImplemented leave
 * their arguments untouched.
 */
#include "camera/MediaEncoder.h"

#include <memory>

#include "camera/CameraManager.h"
#include "camera/StreamReader.h"
#include "platform/HostCall.h"
#include "platform/MutexLocker.h"
#include "receiver/RxDevice.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace ite {

// CameraManager::getEncoder has already limited encoderNumber to 0 or 1; nothing in this class
// checks it again.
MediaEncoder::MediaEncoder(CameraManager* camera, int encoderNumber)
    : camera_(camera)
    , encoderNumber_(encoderNumber)
{
}

MediaEncoder::~MediaEncoder() = default;

// A match returns this same object with one more reference, which the host gives back through
// releaseRef.
void* MediaEncoder::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    return answerQuery(interfaceID,
        { &qvcip::IID_CameraMediaEncoder, &qvcip::IID_CameraMediaEncoder2, &qvcip::IID_CameraMediaEncoder3,
            &qvpl::IID_PluginInterface });
}

// A bound camera answers even while its receiver searches.
int MediaEncoder::getResolutionList(qvcip::ResolutionInfo* infoList, int* infoListCount) const
{
    return hostCall("getResolutionList", static_cast<int>(qvcip::OtherError), [&]() -> int {
        int width = 0;
        int height = 0;
        float frameRate = 0.0f;
        MutexLocker lock(camera_->mutex());
        const std::shared_ptr<RxDevice> rx = camera_->rxLocked();
        if (!rx)
            return qvcip::NoData;
        // The transmitter's geometry once it is configured, else the built-in one.
        rx->resolution(static_cast<unsigned int>(encoderNumber_), width, height, frameRate);
        // One entry is written whatever count the host passed in, so infoList must have room for
        // at least one.
        infoList[0].width = width;
        infoList[0].height = height;
        infoList[0].maxFps = frameRate;
        *infoListCount = 1;
        return qvcip::NoError;
    });
}

int MediaEncoder::getMaxBitrate(int* maxBitrate) const
{
    *maxBitrate = kMaxBitrate;
    return qvcip::NoError;
}

// The reader is made under the camera mutex, so the binding it starts from
// cannot change meanwhile.
qvcip::StreamReader* MediaEncoder::getLiveStreamReader()
{
    return hostCall("getLiveStreamReader", static_cast<qvcip::StreamReader*>(nullptr), [&]() -> qvcip::StreamReader* {
        MutexLocker lock(camera_->mutex());
        const std::shared_ptr<RxDevice>& rx = camera_->rxLocked();
        // Being bound is not enough here, unlike in getResolutionList: while hasCamera() is false
        // the host gets null.
        if (!rx || !rx->hasCamera())
            return nullptr;
        return new StreamReader(camera_, encoderNumber_);
    });
}

// The configuration is not applied: the transmitter's encoders keep their
// settings.
int MediaEncoder::getConfiguredLiveStreamReader(qvcip::LiveStreamConfig* config, qvcip::StreamReader** reader)
{
    return hostCall("getConfiguredLiveStreamReader", static_cast<int>(qvcip::OtherError), [&]() -> int {
        // The configuration is tested for null but never read. On this return and on NoData below,
        // *reader keeps its old value.
        if (!config)
            return qvcip::InvalidParams;
        std::shared_ptr<RxDevice> rx;
        {
            MutexLocker lock(camera_->mutex());
            if (!camera_->rxLocked() || !camera_->rxLocked()->hasCamera())
                return qvcip::NoData;
            *reader = nullptr;
            rx = camera_->rxLocked();
            if (!rx || !rx->hasCamera())
                return qvcip::OtherError;
        }
        // Takes the camera mutex again (it is not recursive) and checks anew.
        *reader = getLiveStreamReader();
        // The receiver can be unbound or lose its camera between the two lockings. The null reader
        // then becomes OtherError, while the first check reports the same state as NoData.
        return *reader ? qvcip::NoError : qvcip::OtherError;
    });
}

int MediaEncoder::getMediaUrl(char*) const
{
    return qvcip::NotImplemented;
}

int MediaEncoder::setResolution(const qvcip::Resolution&)
{
    return qvcip::NotImplemented;
}

int MediaEncoder::setFps(const float&, float*)
{
    return qvcip::NotImplemented;
}

int MediaEncoder::setBitrate(int, int*)
{
    return qvcip::NotImplemented;
}

int MediaEncoder::getAudioFormat(qvcip::AudioFormat*) const
{
    return qvcip::NotImplemented;
}

int MediaEncoder::getVideoFormat(qvcip::CompressionType*, qvcip::PixelFormat*) const
{
    return qvcip::NotImplemented;
}

} // namespace ite
