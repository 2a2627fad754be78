#pragma once
// The host's handle on one camera: one transmitter, as seen through the
// receiver that currently picks it up. It outlives its binding to a receiver:
// when the receiver lets the transmitter go, the camera object stays, unbound,
// until a receiver that finds the same transmitter binds it again.
//
// For now the binding and the state the commit works on; the host's camera
// interface joins it with the encoders and advanced settings.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "sdk/CameraInfo.h"

namespace ite {

class RxDevice;

class CameraManager {
public:
    // Binds itself to rx, which must have a transmitter object, and keeps
    // rx's camera record.
    explicit CameraManager(const std::shared_ptr<RxDevice>& rx);
    ~CameraManager();

    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // The receiver it is bound to, or null.
    std::shared_ptr<RxDevice> rxDevice() const;
    // Called by rx under rx's mutex when it lets the transmitter go: drops
    // the reference when it is rx's and hands it back, so the caller can let
    // it go outside its locks.
    std::shared_ptr<RxDevice> unbind(const RxDevice& rx);

    uint32_t txID() const { return txID_; }
    const qvcip::CameraInfo& cameraInfo() const { return cameraInfo_; }

private:
    // Guards rx_. Taken after the receiver mutex, never before it.
    mutable std::mutex mutex_;
    std::shared_ptr<RxDevice> rx_;
    // Per parameter group (0 channel, 3 on-screen display): a change waits
    // for the commit.
    std::map<uint8_t, bool> pendingChanges_;
    // Channel index last written by the host; meaningful while group 0 waits.
    uint32_t wantedChannel_ = 0;
    qvcip::CameraInfo cameraInfo_;
    // Set at construction from the receiver's transmitter object.
    uint32_t txID_ = 0;
};

} // namespace ite
