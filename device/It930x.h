#pragma once
// One open receiver chip: its device handle, the chip mutex that serialises
// requests to it, and the capture stream while capture runs.

#include <cstdint>
#include <memory>
#include <mutex>

namespace ite {

class DevStream;
struct IteDriverInfo;

class It930x {
public:
    // Opens "/dev/usb-it930x<low 8 bits of rxID>"; throws DtvException.
    explicit It930x(uint16_t rxID);
    ~It930x();

    It930x(const It930x&) = delete;
    It930x& operator=(const It930x&) = delete;

    void info(IteDriverInfo& out);
    // Tunes, checks lock and starts capture; true when locked and capturing.
    bool lockFrequency(unsigned int frequencyKHz, unsigned int bandwidthKHz);
    void unlockFrequency();
    bool isCapturing() const;

    // For the owner's own requests: statistics and RC sends take the chip
    // mutex around one call; the transport-stream read uses the handle alone.
    std::mutex& mutex() { return mutex_; }
    int handle() const { return handle_; }
    uint16_t rxID() const { return rxID_; }

private:
    // Guards every request on the handle and the capture stream. Innermost:
    // held for one chip operation only.
    mutable std::mutex mutex_;
    int handle_ = -1;
    uint16_t rxID_;
    std::unique_ptr<DevStream> devStream_;
    bool open_ = false;
};

} // namespace ite
