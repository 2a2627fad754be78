#include "ts/FrameWriter.h"

#include <cstring>

namespace ite {

void FrameWriter::copy(uint8_t* to, const uint8_t* from, std::size_t size) noexcept
{
    if (size > 0)
        std::memcpy(to, from, size);
}

void FrameWriter::grow(std::size_t size)
{
    data_->resize(written_ + size + kGrowth);
}

} // namespace ite
