#pragma once
// The smallest emulated world: receiver 0 on an air of its own, with nothing
// on it until the test puts a broadcast there.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Emulator.h"
#include "sim/StaticAir.h"

namespace ite::test {

class EmulatorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator().reset();
        air = std::make_shared<sim::StaticAir>();
        rx = emulator().addReceiver(0, air);
    }
    void TearDown() override { emulator().reset(); }

    static sim::Emulator& emulator() { return sim::Emulator::instance(); }

    // The ioctl requests receiver 0 was asked, in order.
    std::vector<sim::Event> ioctls() const
    {
        std::vector<sim::Event> result;
        for (const auto& event : rx->state().events) {
            if (event.kind == sim::Event::Kind::Ioctl)
                result.push_back(event);
        }
        return result;
    }

    // Everything receiver 0 was asked (opens, requests, closes) as request
    // numbers, with 'O' for an open and 'C' for a close.
    std::vector<unsigned long> calls() const
    {
        std::vector<unsigned long> result;
        for (const auto& event : rx->state().events) {
            switch (event.kind) {
            case sim::Event::Kind::Open:
                result.push_back('O');
                break;
            case sim::Event::Kind::Close:
                result.push_back('C');
                break;
            case sim::Event::Kind::Ioctl:
                result.push_back(event.request);
                break;
            }
        }
        return result;
    }

    void clearEvents()
    {
        rx->edit([](sim::ReceiverState& state) { state.events.clear(); });
    }

    // A channel receiver 0 locks on, carrying the given stream.
    void broadcast(uint32_t frequencyKHz, std::vector<uint8_t> stream = {}, sim::Signal signal = {})
    {
        air->put(frequencyKHz, { signal, 6000, stream.empty() ? nullptr : sim::StaticAir::bytes(std::move(stream)) });
    }

    std::shared_ptr<sim::StaticAir> air;
    std::shared_ptr<sim::Receiver> rx;
};

} // namespace ite::test
