#pragma once
// Writes metrics in Prometheus's text exposition format: each family once,
// with its HELP and TYPE lines, then its samples, label values escaped.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvhost {

class PrometheusText {
public:
    using Labels = std::vector<std::pair<std::string_view, std::string>>;

    // Starts a family; type is "counter" or "gauge".
    void family(std::string_view name, std::string_view type, std::string_view help);
    // A sample of the current family.
    void sample(const Labels& labels, double value);
    void sample(const Labels& labels, uint64_t value);

    const std::string& text() const { return text_; }

private:
    void name(const Labels& labels);

    std::string text_;
    std::string family_;
};

} // namespace qvhost
