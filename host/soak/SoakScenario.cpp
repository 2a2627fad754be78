#include "host/soak/SoakScenario.h"

#include <fstream>

namespace soak {

SoakScenario::SoakScenario(int receivers)
    : receivers_(receivers)
{
}

std::string SoakScenario::text() const
{
    std::string text = "# the soak's site: one transmitter per receiver\npacing realtime\n";
    for (int rx = 0; rx < receivers_; ++rx)
        text += "receiver " + std::to_string(rx) + "\n";
    for (int rx = 0; rx < receivers_; ++rx) {
        text
            += "transmitter " + std::to_string(transmitterId(rx)) + " channel " + std::to_string(rx % kChannels) + "\n";
        text += "  heard-by " + std::to_string(rx) + " strength 90 quality 100\n";
    }
    return text;
}

bool SoakScenario::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::trunc);
    out << text();
    out.close();
    return static_cast<bool>(out);
}

} // namespace soak
