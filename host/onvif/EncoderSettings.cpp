#include "host/onvif/EncoderSettings.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "host/session/CameraEncoder.h"
#include "host/session/ResultText.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

std::string size(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string codeText(int code)
{
    return std::string(resultText(code)) + " (" + std::to_string(code) + ")";
}

bool reports(const qvcip::CameraMediaEncoder2& encoder, int width, int height)
{
    qvcip::ResolutionInfo list[8];
    int count = 0;
    return encoder.getResolutionList(list, &count) == qvcip::NoError && count > 0 && list[0].width == width
        && list[0].height == height;
}

// Waits, up to the options' time, for the encoder to report the size.
bool confirmed(const qvcip::CameraMediaEncoder2& encoder, int width, int height, const MediaControl::Options& options)
{
    const auto deadline = std::chrono::steady_clock::now() + options.confirmWithin;
    for (;;) {
        if (reports(encoder, width, height))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(options.pollEvery);
    }
}

struct Release {
    qvcip::CameraMediaEncoder2* encoder;
    ~Release() { encoder->releaseRef(); }
};

} // namespace

EncoderSettings::Result EncoderSettings::apply(qvcip::BaseCameraManager& camera, const OnvifCamera::Profile& current,
    const Wanted& wanted, const MediaControl::Options& options)
{
    Result result;
    qvcip::CameraMediaEncoder2* encoder = cameraEncoder(camera, current.encoder);
    if (!encoder) {
        result.refused = "encoder " + std::to_string(current.encoder) + " is not available now";
        return result;
    }
    const Release release { encoder };
    const bool sameSize = current.width == wanted.width && current.height == wanted.height;
    if (!sameSize) {
        const int code = encoder->setResolution({ wanted.width, wanted.height });
        if (code != qvcip::NoError) {
            result.refused
                = "the encoder refused the resolution " + size(wanted.width, wanted.height) + ": " + codeText(code);
            return result;
        }
        if (!confirmed(*encoder, wanted.width, wanted.height, options)) {
            result.refused = "the camera did not report the resolution " + size(wanted.width, wanted.height)
                + " within " + std::to_string(options.confirmWithin.count()) + " ms";
            return result;
        }
    }
    if (wanted.frameRate && std::fabs(*wanted.frameRate - current.frameRate) > 0.01f) {
        float selected = 0.0f;
        const int code = encoder->setFps(*wanted.frameRate, &selected);
        if (code != qvcip::NoError) {
            result.refused = "the encoder refused the frame rate " + std::to_string(std::lround(*wanted.frameRate))
                + ": " + codeText(code);
            return result;
        }
        result.applied.frameRate = selected;
        if (std::fabs(selected - *wanted.frameRate) > 0.01f) {
            result.refused = "the encoder chose the frame rate " + std::to_string(selected) + " instead of "
                + std::to_string(*wanted.frameRate);
            return result;
        }
    }
    if (wanted.bitrateKbps && *wanted.bitrateKbps != current.bitrateKbps) {
        int selected = 0;
        const int code = encoder->setBitrate(*wanted.bitrateKbps, &selected);
        if (code != qvcip::NoError) {
            result.refused = "the encoder refused the bit rate " + std::to_string(*wanted.bitrateKbps)
                + " kbit/s: " + codeText(code);
            return result;
        }
        result.applied.bitrateKbps = selected;
        if (selected != *wanted.bitrateKbps) {
            result.refused = "the encoder chose the bit rate " + std::to_string(selected) + " kbit/s instead of "
                + std::to_string(*wanted.bitrateKbps);
            return result;
        }
    }
    return result;
}

} // namespace qvhost
