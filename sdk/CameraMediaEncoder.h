#pragma once
// One encoder (video stream) of a camera, in the host's three interface levels.

#include "sdk/OpaqueTypes.h"
#include "sdk/PluginInterface.h"
#include "sdk/StreamReader.h"
#include "sdk/StreamRecords.h"

namespace qvcip {

class CameraMediaEncoder : public qvpl::PluginInterface {
public:
    virtual int getMediaUrl(char* urlBuf) const = 0;
    virtual int getResolutionList(ResolutionInfo* infoList, int* infoListCount) const = 0;
    virtual int getMaxBitrate(int* maxBitrate) const = 0;
    virtual int setResolution(const Resolution& resolution) = 0;
    virtual int setFps(const float& fps, float* selectedFps) = 0;
    virtual int setBitrate(int bitrateKbps, int* selectedBitrateKbps) = 0;
};

class CameraMediaEncoder2 : public CameraMediaEncoder {
public:
    virtual StreamReader* getLiveStreamReader() = 0;
    virtual int getAudioFormat(AudioFormat* audioFormat) const = 0;
};

class CameraMediaEncoder3 : public CameraMediaEncoder2 {
public:
    virtual int getConfiguredLiveStreamReader(LiveStreamConfig* config, StreamReader** reader) = 0;
    virtual int getVideoFormat(CompressionType* codec, PixelFormat* pixelFormat) const = 0;
};

} // namespace qvcip
