#pragma once
// What a receiver knows of the camera object bound to it: the transmitter it
// stands for, and how to tell it that the receiver let that transmitter go.
// The camera layer implements it; the receiver never sees the camera class.

#include <cstdint>
#include <memory>

namespace ite {

class RxDevice;

class BoundCamera {
public:
    // The transmitter the camera stands for.
    virtual uint32_t txID() const = 0;
    // Called by rx under rx's mutex when it lets the transmitter go: the
    // camera drops its reference when it is rx's and hands it back, so that
    // the caller can let it go outside its locks.
    virtual std::shared_ptr<RxDevice> unbind(const RxDevice& rx) = 0;

protected:
    // Camera objects are released through their reference count, never here.
    ~BoundCamera() = default;
};

} // namespace ite
