// The live stream reader over an emulated transmitter: the frames it hands
// out, the stream it reads per encoder, the frame-rate and frame-size
// watches that give the receiver up, interrupts, and the bound of one call.

#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "camera/StreamReader.h"
#include "camera/VideoPacket.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/camera/StreamFixture.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

class StreamReaderTest : public test::StreamFixture {};

TEST_F(StreamReaderTest, HandsOutTheTransmittersFrames)
{
    const auto track = synthetic(30, 3000, 1500);
    stream({{0x111, track}});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    for (int i = 0; i < 10; ++i) {
        const auto [result, packet] = next(*reader);
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(packet);
        const auto* bytes = static_cast<const uint8_t*>(packet->data());
        const std::vector<uint8_t> data(bytes, bytes + packet->dataSize());
        const auto& units = track->units();
        EXPECT_NE(std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.data == data; }),
                  units.end());
    }
}

} // namespace
