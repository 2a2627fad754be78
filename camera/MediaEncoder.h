#pragma once
// One of a camera's two video streams as the host sees it: its geometry and
// bit-rate ceiling, and the live stream readers it hands out. Its settings
// cannot be changed through it.

#include "camera/DefaultRefCounter.h"
#include "sdk/CameraMediaEncoder.h"

namespace ite {

class CameraManager;

class MediaEncoder : public DefaultRefCounter<qvcip::CameraMediaEncoder3> {
public:
    static constexpr int kMaxBitrate = 12000;

    // The camera is not counted: the discovery manager keeps it alive.
    MediaEncoder(CameraManager* camera, int encoderNumber);
    ~MediaEncoder() override;

    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    void* queryInterface(const qvpl::QV_GUID& interfaceID) override;

    int getMediaUrl(char* urlBuf) const override;
    int getResolutionList(qvcip::ResolutionInfo* infoList, int* infoListCount) const override;
    int getMaxBitrate(int* maxBitrate) const override;
    int setResolution(const qvcip::Resolution& resolution) override;
    int setFps(const float& fps, float* selectedFps) override;
    int setBitrate(int bitrateKbps, int* selectedBitrateKbps) override;

    qvcip::StreamReader* getLiveStreamReader() override;
    int getAudioFormat(qvcip::AudioFormat* audioFormat) const override;

    int getConfiguredLiveStreamReader(qvcip::LiveStreamConfig* config, qvcip::StreamReader** reader) override;
    int getVideoFormat(qvcip::CompressionType* codec, qvcip::PixelFormat* pixelFormat) const override;

private:
    CameraManager* camera_;
    int encoderNumber_;
};

} // namespace ite
