#pragma once
// The host's handle on one camera: one transmitter, as seen through the
// receiver that currently picks it up. It outlives its binding to a receiver:
// when the receiver lets the transmitter go, the camera object stays, unbound,
// until a receiver that finds the same transmitter binds it again. Parameter
// changes wait here until the host commits them.

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "camera/DefaultRefCounter.h"
#include "camera/StreamContinuity.h"
#include "platform/Mutex.h"
#include "receiver/BoundCamera.h"
#include "receiver/RxCameraBinding.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/CameraInfo.h"

namespace ite {

class RxDevice;

class CameraManager : public DefaultRefCounter<qvcip::BaseCameraManager3>, public BoundCamera {
public:
    // Parameter groups whose changes wait for the commit.
    static constexpr uint8_t kChannelGroup = 0;
    static constexpr uint8_t kOsdGroup = 3;
    static constexpr int kEncoderCount = 2;
    // Bits 7, 9 and 14 of the host's capability set.
    static constexpr unsigned int kCapabilities = 0x4280;

    // Binds itself to rx, which must have a transmitter object, and keeps
    // rx's camera record and transmitter id.
    explicit CameraManager(const std::shared_ptr<RxDevice>& rx);
    ~CameraManager() override;

    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    void* queryInterface(const qvpl::QV_GUID& interfaceID) override;

    int getEncoderCount(int* encoderCount) const override;
    int getEncoder(int encoderIndex, qvcip::CameraMediaEncoder** encoderPtr) override;
    int getCameraInfo(qvcip::CameraInfo* info) const override;
    int getCameraCapabilities(unsigned int* capabilitiesMask) const override;
    int setCredentials(const char* username, const char* password) override;
    int setAudioEnabled(int audioEnabled) override;
    qvcip::CameraPtzManager* getPtzManager() const override;
    qvcip::CameraMotionDataProvider* getCameraMotionDataProvider() const override;
    qvcip::CameraRelayIOManager* getCameraRelayIOManager() const override;
    void getLastErrorString(char* errorString) const override;

    int createDtsArchiveReader(qvcip::DtsArchiveReader** dtsArchiveReader) const override;
    int find(qvcip::ArchiveSearchOptions* searchOptions, qvcip::TimePeriods** timePeriods) const override;
    int setMotionMask(qvcip::Picture* motionMask) override;

    const char* getParametersDescriptionXML() const override;
    int getParamValue(const char* paramName, char* valueBuf, int* valueBufSize) const override;
    int setParamValue(const char* paramName, const char* value) override;

    // Marks a parameter group (low 8 bits) as waiting for the commit.
    void needUpdate(unsigned int group);
    // The commit: the on-screen display first, then the channel; nothing
    // while unbound, and the marks then stay.
    void updateSettings();
    void setWantedChannel(uint32_t channel);

    // The camera mutex, for the encoders and stream readers that read the
    // binding and act on the receiver under it.
    Mutex& mutex() const RETURN_CAPABILITY(mutex_) { return mutex_; }
    // The bound receiver; the caller holds mutex().
    const std::shared_ptr<RxDevice>& rxLocked() const REQUIRES(mutex_) { return rx_; }
    // A counted copy of the bound receiver, or null.
    std::shared_ptr<RxDevice> rxDevice() const;

    // Binds the camera to rx under rx's mutex and its own, first clearing
    // the link of a receiver it was bound to before; false, and unbound,
    // when rx no longer serves the camera's transmitter once its mutex is
    // held. The caller holds no receiver mutex.
    bool bind(const std::shared_ptr<RxDevice>& rx);
    // Bound to rx, and rx serves the camera's transmitter, under rx's mutex:
    // rx may have let the transmitter go before the camera bound itself.
    // The caller holds no receiver mutex.
    bool servedBy(const std::shared_ptr<RxDevice>& rx) const;
    // Leaves the camera unbound and clears its receiver's link to it. The
    // caller holds no receiver mutex.
    void detach();
    std::shared_ptr<RxDevice> unbind(const RxDevice& rx) override;

    uint32_t txID() const override { return txID_; }
    const qvcip::CameraInfo& cameraInfo() const { return cameraInfo_; }
    // Of the encoder's stream (encoder 1, or any other number for encoder
    // 0's stream), across the stream readers the host asks for.
    StreamContinuity& continuity(int encoder) { return continuity_[encoder == 1 ? 1 : 0]; }

private:
    // Clears the group's mark and says whether it was set; enters an unseen
    // group as not pending.
    bool takePending(uint8_t group);

    // Guards rx_. Taken after the receiver mutex, never before it.
    mutable Mutex mutex_ ACQUIRED_AFTER(RxCameraBinding::mutex_);
    std::shared_ptr<RxDevice> rx_ GUARDED_BY(mutex_);
    // Guards pendingChanges_ and wantedChannel_; held for one look or mark,
    // never across a call into the receiver.
    mutable Mutex pendingMutex_;
    // Per parameter group: a change waits for the commit.
    std::map<uint8_t, bool> pendingChanges_ GUARDED_BY(pendingMutex_);
    // Channel index last written by the host; meaningful while group 0 waits.
    uint32_t wantedChannel_ GUARDED_BY(pendingMutex_) = 0;
    qvcip::CameraInfo cameraInfo_;
    // Set at construction from the receiver's transmitter object.
    uint32_t txID_ = 0;
    std::array<StreamContinuity, kEncoderCount> continuity_;
};

} // namespace ite
