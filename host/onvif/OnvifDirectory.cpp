#include "host/onvif/OnvifDirectory.h"

#include "platform/MutexLocker.h"

namespace qvhost {

void OnvifDirectory::publish(std::vector<OnvifCamera> cameras)
{
    ite::MutexLocker lock(mutex_);
    cameras_ = std::move(cameras);
}

std::vector<OnvifCamera> OnvifDirectory::cameras() const
{
    ite::MutexLocker lock(mutex_);
    return cameras_;
}

std::optional<OnvifCamera> OnvifDirectory::camera(const std::string& id) const
{
    ite::MutexLocker lock(mutex_);
    for (const OnvifCamera& camera : cameras_)
        if (camera.id == id)
            return camera;
    return std::nullopt;
}

} // namespace qvhost
