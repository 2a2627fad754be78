#include "tools/it930x-tool/ReceiverNodes.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "driver/RxDevNames.h"
#include "tools/it930x-tool/ToolError.h"

namespace ite::tool {

namespace {

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::vector<uint16_t> ReceiverNodes::present()
{
    std::vector<std::string> names;
    getRxDevNames(names);
    std::vector<uint16_t> ids;
    const std::string prefix = kRxDevPrefix;
    for (const std::string& name : names) {
        // Only "usb-it930x<number>" is a node the device API can open.
        if (name.rfind(prefix, 0) != 0 || !allDigits(name.substr(prefix.size())))
            continue;
        if (const auto id = parse(name))
            ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::string ReceiverNodes::path(uint16_t rxID)
{
    return std::string(kDeviceFolder) + "/" + kRxDevPrefix + std::to_string(rxID);
}

std::optional<uint16_t> ReceiverNodes::parse(const std::string& argument)
{
    std::string number = argument;
    const std::string folder = std::string(kDeviceFolder) + "/";
    if (number.rfind(folder, 0) == 0)
        number.erase(0, folder.size());
    if (number.rfind(kRxDevPrefix, 0) == 0)
        number.erase(0, std::string(kRxDevPrefix).size());
    // At most five digits, so that the value fits before it is checked.
    if (!allDigits(number) || number.size() > 5)
        return std::nullopt;
    const unsigned long id = std::stoul(number);
    if (id > std::numeric_limits<uint16_t>::max())
        return std::nullopt;
    return static_cast<uint16_t>(id);
}

uint16_t ReceiverNodes::require(const std::string& argument)
{
    const auto id = parse(argument);
    if (!id)
        throw ToolError(ExitCode::Usage,
            "'" + argument + "' names no receiver (use a number, usb-it930xN or "
                + path(0).substr(0, path(0).size() - 1) + "N)");
    const std::vector<uint16_t> ids = present();
    if (std::find(ids.begin(), ids.end(), *id) == ids.end())
        throw ToolError(ExitCode::NoReceiver,
            "receiver " + std::to_string(*id) + ": no such receiver (" + path(*id) + " is missing)");
    return *id;
}

} // namespace ite::tool
