#pragma once
// One receiver opened by the tool: the plug-in's receiver object without its
// watchdog, tuned and read by the subcommands themselves. Opening says why
// it failed: no such node, busy in another process, or another error.

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "receiver/RxDevice.h"

namespace ite::tool {

class ToolReceiver {
public:
    struct Signal {
        bool locked = false;
        bool present = false;
        unsigned int strength = 0;
        unsigned int quality = 0;
    };

    // Opens the receiver; ToolError when it cannot.
    explicit ToolReceiver(uint16_t rxID);
    ToolReceiver(const ToolReceiver&) = delete;
    ToolReceiver& operator=(const ToolReceiver&) = delete;

    uint16_t id() const { return rxID_; }
    RxDevice& device() { return device_; }
    // "receiver N", the start of every message about it.
    std::string name() const;

    // Tunes a channel of the table and starts capture when it locks; the
    // lock and the statistics measured there.
    Signal tune(unsigned int channel);
    // Capture stopped, the device stays open.
    void untune();
    // Fresh statistics on the current channel.
    Signal measure();
    // The transmitter ids in the RC packets heard while listening for the
    // time a channel test takes; capture must run.
    std::set<uint16_t> listen();
    // Up to buffer.size() bytes of the stream; negative on a read failure.
    int read(std::span<uint8_t> buffer);

private:
    // The tuner's lock now, once tuning has locked.
    bool locked();

    uint16_t rxID_;
    RxDevice device_;
    // The last tuning locked and started capture.
    bool locked_ = false;
};

} // namespace ite::tool
