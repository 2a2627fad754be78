#pragma once
// A camera object that answers every call but the parameter ones with "not
// supported", for test cameras that need only a few of the calls.

#include "sdk/BaseCameraManager.h"
#include "sdk/ResultCodes.h"

namespace qvhost::test {

class CameraStub : public qvcip::BaseCameraManager3 {
public:
    int getEncoderCount(int*) const override { return qvcip::NotImplemented; }
    int getEncoder(int, qvcip::CameraMediaEncoder**) override { return qvcip::NotImplemented; }
    int getCameraInfo(qvcip::CameraInfo*) const override { return qvcip::NotImplemented; }
    int getCameraCapabilities(unsigned int*) const override { return qvcip::NotImplemented; }
    int setCredentials(const char*, const char*) override { return qvcip::NotImplemented; }
    int setAudioEnabled(int) override { return qvcip::NotImplemented; }
    qvcip::CameraPtzManager* getPtzManager() const override { return nullptr; }
    qvcip::CameraMotionDataProvider* getCameraMotionDataProvider() const override { return nullptr; }
    qvcip::CameraRelayIOManager* getCameraRelayIOManager() const override { return nullptr; }
    void getLastErrorString(char* text) const override { text[0] = 0; }
    int createDtsArchiveReader(qvcip::DtsArchiveReader**) const override { return qvcip::NotImplemented; }
    int find(qvcip::ArchiveSearchOptions*, qvcip::TimePeriods**) const override { return qvcip::NotImplemented; }
    int setMotionMask(qvcip::Picture*) override { return qvcip::NotImplemented; }
};

} // namespace qvhost::test
