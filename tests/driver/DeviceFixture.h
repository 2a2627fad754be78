#pragma once
// Receiver 0 opened through the device API, with its open already off the
// event log.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "tests/support/EmulatorFixture.h"

namespace ite::test {

class DeviceFixture : public EmulatorFixture {
protected:
    void SetUp() override
    {
        EmulatorFixture::SetUp();
        handle = openQuietly(0);
        ASSERT_GT(handle, 0);
        clearEvents();
    }

    // DTV_DeviceOpen without its line on standard error.
    static int openQuietly(unsigned index)
    {
        ::testing::internal::CaptureStderr();
        const int result = DTV_DeviceOpen(kDtvTypeIt930x, index);
        ::testing::internal::GetCapturedStderr();
        return result;
    }

    int handle = -1;
};

// value as width little-endian bytes.
inline std::vector<uint8_t> le(uint64_t value, std::size_t width)
{
    std::vector<uint8_t> bytes(width);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(value);
        value >>= 8;
    }
    return bytes;
}

} // namespace ite::test
