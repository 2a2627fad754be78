/*
 * Holds a receiver's link to its bound camera, handing back the camera's reference on release and
 * reading its transmitter id under the mutex.
 */
#include "receiver/RxCameraBinding.h"

#include "platform/MutexLocker.h"
#include "receiver/BoundCamera.h"

namespace ite {

std::shared_ptr<RxDevice> RxCameraBinding::release(const RxDevice& rx)
{
    if (!camera_)
        return nullptr;
    std::shared_ptr<RxDevice> released = camera_->unbind(rx);
    // Forgotten after unbind, so a second release returns null.
    camera_ = nullptr;
    return released;
}

std::optional<uint16_t> RxCameraBinding::boundTxID()
{
    MutexLocker lock(mutex_);
    if (!camera_)
        return std::nullopt;
    return static_cast<uint16_t>(camera_->txID());
}

} // namespace ite
