#include "host/onvif/OnvifDirectory.h"

namespace qvhost {

void OnvifDirectory::publish(std::vector<OnvifCamera> cameras)
{
    std::lock_guard lock(mutex_);
    cameras_ = std::move(cameras);
}

std::vector<OnvifCamera> OnvifDirectory::cameras() const
{
    std::lock_guard lock(mutex_);
    return cameras_;
}

std::optional<OnvifCamera> OnvifDirectory::camera(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    for (const OnvifCamera& camera : cameras_)
        if (camera.id == id)
            return camera;
    return std::nullopt;
}

} // namespace qvhost
