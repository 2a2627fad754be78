#pragma once
// The camera object bound to a receiver, and the receiver mutex that guards
// that binding. A search holds the same mutex from start to end, so a camera
// binds to a receiver between searches, never to a transmitter that a search
// is letting go.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Mutex.h"

namespace ite {

class BoundCamera;
class RxDevice;

class RxCameraBinding {
public:
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }
    BoundCamera* camera() const REQUIRES(mutex_) { return camera_; }
    void setCamera(BoundCamera* camera) REQUIRES(mutex_) { camera_ = camera; }

    // Tells the bound camera, if any, that rx lets its transmitter go, and
    // clears the binding. Returns the camera's reference to rx, which the
    // caller drops once it holds no lock, so that it is never the last one
    // inside them.
    std::shared_ptr<RxDevice> release(const RxDevice& rx) REQUIRES(mutex_);
    // The transmitter the bound camera stands for; none while unbound.
    std::optional<uint16_t> boundTxID() EXCLUDES(mutex_);

    // The receiver mutex: guards camera_, and is held by the search for the
    // whole search. Taken after the registry mutex of the discovery manager,
    // before a camera object's mutex, the chip life mutex, the reader's
    // mutexes and the chip mutex. A member the layers above can name, so
    // that their locks are declared (and checked) as taken after it; everyone
    // else takes it through mutex().
    Mutex mutex_;

private:
    BoundCamera* camera_ GUARDED_BY(mutex_) = nullptr;
};

} // namespace ite
