#pragma once
// The last samples of a receiver's signal, one a report, for `signal`'s
// rolling figures: the least, mean and greatest strength and quality over
// the window, and the share of samples with a signal present, so that an
// installer aiming an antenna sees what a position gives, not one reading.

#include <cstddef>
#include <deque>

#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

class RollingFigures {
public:
    struct Range {
        unsigned int min = 0;
        double mean = 0;
        unsigned int max = 0;
    };

    // Keeps the last `window` samples (at least one).
    explicit RollingFigures(std::size_t window);

    void add(const ToolReceiver::Signal& signal);

    // How many samples the figures are over: the window once it is full.
    std::size_t samples() const { return samples_.size(); }
    Range strength() const;
    Range quality() const;
    // 0 to 1.
    double presentShare() const;

private:
    template <typename Field> Range range(Field field) const;

    std::size_t window_;
    std::deque<ToolReceiver::Signal> samples_;
};

} // namespace ite::tool
