#pragma once
// Median, 99th percentile and maximum of a set of durations, for the
// benchmarks that report latencies rather than rates.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace bench {

class Percentiles {
public:
    void add(double value) { values_.push_back(value); }
    std::size_t count() const { return values_.size(); }

    // The value below which the share p (0 to 1) of the samples lie
    // (nearest rank); 0 without samples.
    double at(double p)
    {
        if (values_.empty())
            return 0;
        std::sort(values_.begin(), values_.end());
        const auto rank = static_cast<std::size_t>(p * static_cast<double>(values_.size() - 1) + 0.5);
        return values_[std::min(rank, values_.size() - 1)];
    }
    double max() { return at(1.0); }

    // "<name>_median <v>", "<name>_p99 <v>", "<name>_max <v>" lines in the
    // unit of the samples, and the count.
    void print(const char* name)
    {
        std::printf("%s_count %zu\n%s_median %.3f\n%s_p99 %.3f\n%s_max %.3f\n", name, count(), name, at(0.5), name,
            at(0.99), name, max());
    }

private:
    std::vector<double> values_;
};

} // namespace bench
