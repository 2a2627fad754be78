#include "tools/it930x-tool/RollingFigures.h"

#include <algorithm>

namespace ite::tool {

RollingFigures::RollingFigures(std::size_t window)
    : window_(std::max<std::size_t>(window, 1))
{
}

void RollingFigures::add(const ToolReceiver::Signal& signal)
{
    samples_.push_back(signal);
    while (samples_.size() > window_)
        samples_.pop_front();
}

template <typename Field> RollingFigures::Range RollingFigures::range(Field field) const
{
    if (samples_.empty())
        return {};
    Range result { field(samples_.front()), 0, field(samples_.front()) };
    double sum = 0;
    for (const ToolReceiver::Signal& sample : samples_) {
        const unsigned int value = field(sample);
        result.min = std::min(result.min, value);
        result.max = std::max(result.max, value);
        sum += value;
    }
    result.mean = sum / static_cast<double>(samples_.size());
    return result;
}

RollingFigures::Range RollingFigures::strength() const
{
    return range([](const ToolReceiver::Signal& s) { return s.strength; });
}

RollingFigures::Range RollingFigures::quality() const
{
    return range([](const ToolReceiver::Signal& s) { return s.quality; });
}

double RollingFigures::presentShare() const
{
    if (samples_.empty())
        return 0;
    const auto present
        = std::count_if(samples_.begin(), samples_.end(), [](const ToolReceiver::Signal& s) { return s.present; });
    return static_cast<double>(present) / static_cast<double>(samples_.size());
}

} // namespace ite::tool
