#pragma once
// One lock per camera for every front end that changes it (the network-
// camera services, the console, the desired settings): a change holds its
// camera's lock from its first call to the camera until its commit has
// returned, so that at most one sequence of commands goes to a transmitter
// at a time.

#include <map>
#include <memory>
#include <string>

#include "platform/Mutex.h"

namespace qvhost {

class CameraChangeLocks {
public:
    CameraChangeLocks() = default;
    // Every camera's lock is everyCamera: the doors that take one lock for
    // all cameras (the console, the desired settings given again) and those
    // that take the camera's then exclude each other.
    explicit CameraChangeLocks(ite::Mutex& everyCamera)
        : everyCamera_(&everyCamera)
    {
    }

    // The camera's lock, the same for the life of this object. Take it
    // before any of the camera's calls and never while another camera's is
    // held.
    ite::Mutex& of(const std::string& camera);

private:
    ite::Mutex* const everyCamera_ = nullptr;
    // Guards locks_; held only to look one up.
    ite::Mutex mutex_;
    std::map<std::string, std::unique_ptr<ite::Mutex>> locks_ GUARDED_BY(mutex_);
};

} // namespace qvhost
