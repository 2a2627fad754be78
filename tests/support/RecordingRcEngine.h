#pragma once
// An emulated transmitter's full return channel (TransmitterRc) that also
// keeps every command it received: joined from the packets on its own, as
// strictly as the transmitter joins them, with the return code it answered.
// Packets that never became part of a whole command are counted, so a
// command cut short or rewritten while it was being sent shows.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "rc/CommandBodies.h"
#include "rc/TxRC.h"
#include "sim/RcAssembler.h"
#include "sim/RcEngine.h"
#include "sim/RcEnvelope.h"
#include "sim/RequestReader.h"
#include "sim/TransmitterRc.h"

namespace ite::test {

class RecordingRcEngine final : public sim::RcEngine {
public:
    struct Received {
        uint16_t code = 0;
        std::vector<uint8_t> bytes;
        // What the transmitter answered; none when it sent no reply.
        std::optional<uint8_t> returnCode;
    };

    explicit RecordingRcEngine(uint16_t transmitterId)
        : inner_(std::make_shared<sim::TransmitterRc>(transmitterId))
    {
    }

    sim::TransmitterRc& transmitter() { return *inner_; }

    std::vector<Received> received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<uint16_t> codes() const
    {
        std::vector<uint16_t> result;
        for (const Received& r : received())
            result.push_back(r.code);
        return result;
    }
    // Packets heard that are not part of a whole command received.
    std::size_t strayPackets() const
    {
        std::lock_guard lock(mutex_);
        return heard_ - joined_;
    }

    // The request's body read into a record, as the transmitter reads it;
    // none when the body is off its layout.
    static std::optional<TxRC> decode(const Received& command)
    {
        const auto envelope = sim::RcEnvelope::read(command.bytes);
        if (!envelope)
            return std::nullopt;
        TxRC record;
        sim::RequestReader reader(command.bytes.data(), envelope->length, envelope->bodyOffset);
        if (!rc::visitBody(reader, record, envelope->code) || !reader.complete())
            return std::nullopt;
        return record;
    }

    std::vector<sim::RcFrame> receive(sim::Transmitter& tx, uint16_t rxId, const sim::RcFrame& packet) override
    {
        std::optional<std::vector<uint8_t>> command;
        {
            std::lock_guard lock(mutex_);
            ++heard_;
            command = assemblers_[packet.receiverId()].add(packet);
        }
        std::vector<sim::RcFrame> reply = inner_->receive(tx, rxId, packet);
        if (command) {
            Received r;
            r.code = static_cast<uint16_t>((*command)[4] << 8 | (*command)[5]);
            r.bytes = std::move(*command);
            // Byte 6 of the reply command, in its first packet's payload.
            if (!reply.empty() && reply.front().payload().size() > 6)
                r.returnCode = reply.front().payload()[6];
            std::lock_guard lock(mutex_);
            joined_ += packet.packetCount();
            received_.push_back(std::move(r));
        }
        return reply;
    }
    std::vector<sim::RcFrame> unsolicited(sim::Transmitter& tx) override { return inner_->unsolicited(tx); }

private:
    const std::shared_ptr<sim::TransmitterRc> inner_;
    // Guards everything below: receivers' threads deliver, the test reads.
    mutable std::mutex mutex_;
    std::map<uint16_t, sim::RcAssembler> assemblers_;
    std::vector<Received> received_;
    std::size_t heard_ = 0;
    std::size_t joined_ = 0;
};

} // namespace ite::test
