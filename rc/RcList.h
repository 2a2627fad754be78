#pragma once
// An owned list of the return channel. The wire carries its count as one
// byte, so a list holds at most 255 elements; size() keeps that width.

#include <cstdint>
#include <vector>

namespace rc {

template <class T> class RcList {
public:
    std::uint8_t size() const { return static_cast<std::uint8_t>(items_.size()); }
    bool empty() const { return items_.empty(); }

    // Releases every element (with what it owns) and makes n new ones, each
    // with every number zero and every string empty.
    void reset(std::uint8_t n)
    {
        items_.clear();
        items_.resize(n);
    }

    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* data() { return items_.data(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

} // namespace rc
