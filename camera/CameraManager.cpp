#include "camera/CameraManager.h"

#include "device/RxDevice.h"
#include "rc/TxDevice.h"

namespace ite {

CameraManager::CameraManager(const std::shared_ptr<RxDevice>& rx)
    : rx_(rx)
{
    if (const std::shared_ptr<TxDevice> tx = rx->transmitter())
        txID_ = tx->txID();
    {
        std::lock_guard lock(rx->mutex());
        rx->setCamera(this);
    }
    cameraInfo_ = rx->getCameraInfo();
}

// The receiver's link is not touched: the discovery manager outlives every
// receiver's watchdog, and releases cameras only after stopping them.
CameraManager::~CameraManager() = default;

std::shared_ptr<RxDevice> CameraManager::rxDevice() const
{
    std::lock_guard lock(mutex_);
    return rx_;
}

std::shared_ptr<RxDevice> CameraManager::unbind(const RxDevice& rx)
{
    std::lock_guard lock(mutex_);
    if (rx_.get() != &rx)
        return nullptr;
    return std::move(rx_);
}

} // namespace ite
