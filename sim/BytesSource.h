#pragma once
// A stream from bytes a test hands over, once or over and over.

#include <memory>
#include <vector>

#include "sim/StreamSource.h"

namespace ite::sim {

class BytesSource final : public StreamSource {
public:
    explicit BytesSource(std::vector<uint8_t> bytes, bool loop = false);

    std::size_t read(uint8_t* buffer, std::size_t count) override;

private:
    std::vector<uint8_t> bytes_;
    bool loop_;
    std::size_t position_ = 0;
};

} // namespace ite::sim
