#pragma once
// An RC engine for tests: it answers a request code with a command the test
// gave, announces itself with another, and keeps every packet it heard. It
// honours the transmitter's unanswered codes and forced return code.

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/BeaconEngine.h"
#include "sim/RcEngine.h"
#include "sim/RcFramer.h"
#include "sim/Transmitter.h"

namespace ite::test {

class ScriptedRcEngine final : public sim::RcEngine {
public:
    explicit ScriptedRcEngine(uint16_t transmitterId)
        : framer_(transmitterId)
    {
    }

    void reply(uint16_t requestCode, std::vector<uint8_t> command)
    {
        std::lock_guard lock(mutex_);
        replies_[requestCode] = std::move(command);
    }
    // Runs on the transmitter when the request arrives, before the reply.
    void onRequest(uint16_t requestCode, std::function<void(sim::Transmitter&)> action)
    {
        std::lock_guard lock(mutex_);
        actions_[requestCode] = std::move(action);
    }
    void announce(std::vector<uint8_t> command)
    {
        std::lock_guard lock(mutex_);
        announcement_ = std::move(command);
    }
    std::vector<sim::RcFrame> heard() const
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    std::vector<uint16_t> heardFrom() const
    {
        std::lock_guard lock(mutex_);
        return senders_;
    }

    std::vector<sim::RcFrame> receive(sim::Transmitter& transmitter, uint16_t rxId, const sim::RcFrame& packet) override
    {
        const auto faults = transmitter.faults();
        std::lock_guard lock(mutex_);
        heard_.push_back(packet);
        senders_.push_back(rxId);
        uint16_t code = 0;
        if (!sim::RcFramer::firstCode(packet, code))
            return {};
        if (actions_.count(code))
            actions_.at(code)(transmitter);
        if (faults.unanswered.count(code) || !replies_.count(code))
            return {};
        auto command = replies_.at(code);
        if (faults.returnCode)
            sim::RcFramer::setReturnCode(command, *faults.returnCode);
        return framer_.split(command, rxId);
    }

    std::vector<sim::RcFrame> unsolicited(sim::Transmitter&) override
    {
        std::lock_guard lock(mutex_);
        if (announcement_.empty())
            return {};
        return framer_.split(announcement_, sim::kEveryReceiver);
    }

private:
    // Guards everything below: the engine is called on receivers' threads,
    // the test reads on its own.
    mutable std::mutex mutex_;
    sim::RcFramer framer_;
    std::map<uint16_t, std::vector<uint8_t>> replies_;
    std::map<uint16_t, std::function<void(sim::Transmitter&)>> actions_;
    std::vector<uint8_t> announcement_;
    std::vector<sim::RcFrame> heard_;
    std::vector<uint16_t> senders_;
};

} // namespace ite::test
