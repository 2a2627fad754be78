#include "tools/it930x-tool/SignalBar.h"

#include <algorithm>
#include <cstdio>

namespace ite::tool {

namespace {

std::string figures(const char* name, unsigned int now, const RollingFigures::Range& range)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %3u %s min %u mean %.1f max %u", name, now, SignalBar::bar(now).c_str(),
        range.min, range.mean, range.max);
    return text;
}

} // namespace

std::string SignalBar::bar(unsigned int value)
{
    const int filled = static_cast<int>((std::min(value, 100u) * kWidth + 50) / 100);
    return "[" + std::string(static_cast<std::size_t>(filled), '#')
        + std::string(static_cast<std::size_t>(kWidth - filled), '-') + "]";
}

std::string SignalBar::line(const std::string& receiver, const std::string& channel, const ToolReceiver::Signal& signal,
    const RollingFigures& rolling)
{
    return receiver + "  channel " + channel + "  signal " + (signal.present ? "yes" : "no ") + "  "
        + figures("strength", signal.strength, rolling.strength()) + "  "
        + figures("quality", signal.quality, rolling.quality()) + "  (last " + std::to_string(rolling.samples())
        + " s)";
}

} // namespace ite::tool
