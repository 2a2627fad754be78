#pragma once
// The cameras the network-camera services offer, published by the main
// thread once a tick and read by the HTTP and discovery threads.

#include <optional>
#include <string>
#include <vector>

#include "host/onvif/OnvifCamera.h"
#include "platform/Mutex.h"

namespace qvhost {

class OnvifDirectory {
public:
    void publish(std::vector<OnvifCamera> cameras);
    std::vector<OnvifCamera> cameras() const;
    std::optional<OnvifCamera> camera(const std::string& id) const;

private:
    // Guards cameras_; nothing else is locked while it is held.
    mutable ite::Mutex mutex_;
    std::vector<OnvifCamera> cameras_ GUARDED_BY(mutex_);
};

} // namespace qvhost
