#pragma once
// One camera, in the host's three interface levels.

#include "sdk/CameraInfo.h"
#include "sdk/CameraMediaEncoder.h"
#include "sdk/OpaqueTypes.h"
#include "sdk/PluginInterface.h"

namespace qvcip {

class BaseCameraManager : public qvpl::PluginInterface {
public:
    virtual int getEncoderCount(int* encoderCount) const = 0;
    virtual int getEncoder(int encoderIndex, CameraMediaEncoder** encoderPtr) = 0;
    virtual int getCameraInfo(CameraInfo* info) const = 0;
    virtual int getCameraCapabilities(unsigned int* capabilitiesMask) const = 0;
    virtual int setCredentials(const char* username, const char* password) = 0;
    virtual int setAudioEnabled(int audioEnabled) = 0;
    virtual CameraPtzManager* getPtzManager() const = 0;
    virtual CameraMotionDataProvider* getCameraMotionDataProvider() const = 0;
    virtual CameraRelayIOManager* getCameraRelayIOManager() const = 0;
    virtual void getLastErrorString(char* errorString) const = 0;
};

class BaseCameraManager2 : public BaseCameraManager {
public:
    virtual int createDtsArchiveReader(DtsArchiveReader** dtsArchiveReader) const = 0;
    virtual int find(ArchiveSearchOptions* searchOptions, TimePeriods** timePeriods) const = 0;
    virtual int setMotionMask(Picture* motionMask) = 0;
};

class BaseCameraManager3 : public BaseCameraManager2 {
public:
    virtual const char* getParametersDescriptionXML() const = 0;
    virtual int getParamValue(const char* paramName, char* valueBuf, int* valueBufSize) const = 0;
    virtual int setParamValue(const char* paramName, const char* value) = 0;
};

} // namespace qvcip
