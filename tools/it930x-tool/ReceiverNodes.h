#pragma once
// The receiver nodes of the device folder, and the receiver a command-line
// argument names: a number ("3"), a node name ("usb-it930x3") or a path
// ("/dev/usb-it930x3").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ite::tool {

class ReceiverNodes {
public:
    // The receiver ids of the nodes present now, in ascending order.
    static std::vector<uint16_t> present();
    // "/dev/usb-it930x<id>".
    static std::string path(uint16_t rxID);
    // The receiver id an argument names; none when it names no node.
    static std::optional<uint16_t> parse(const std::string& argument);
    // The id of a receiver that is present; ToolError otherwise.
    static uint16_t require(const std::string& argument);
};

} // namespace ite::tool
