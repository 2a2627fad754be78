#pragma once
// Talks to an emulated transmitter's return channel the way a receiver does,
// but straight to its engine: builds requests from a record by the body
// descriptions, hands their packets to the engine, and joins the packets it
// answers with, checking every packet header and the command envelope on the
// way. Written apart from the engine, so that a slip on either side shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rc/CommandBodies.h"
#include "rc/FieldReader.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "sim/RcFramer.h"
#include "sim/Transmitter.h"
#include "sim/TransmitterRc.h"
#include "tests/support/HexVectors.h"
#include "tests/support/RcCommandBytes.h"

namespace ite::test {

// A text as the wire carries a credential: 20 bytes, zero-padded.
inline Bytes padded(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(20, 0);
    return bytes;
}

// The big-endian 32-bit value at p.
inline uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A request body as the descriptions lay it out, from the record.
inline Bytes requestBody(TxRC& record, uint16_t code)
{
    rc::FieldSizer sizer(rc::Direction::Request);
    rc::visitBody(sizer, record, code);
    Bytes body(sizer.size());
    unsigned int position = 0;
    rc::FieldWriter writer(body.data(), &position, rc::Direction::Request);
    rc::visitBody(writer, record, code);
    return body;
}

// A request with the default account.
inline Bytes request(uint16_t code, const Bytes& body = {})
{
    return command(code, 0xFF, padded("userName"), padded("qetvbmzx"), body);
}

// What a receiver does to its copy of the record before a change: name an
// existing item by its token, give a date that exists, a frequency of the
// table, a rule of a known type.
inline void prepareChange(TxRC& record, uint16_t code)
{
    auto& media = record.media;
    switch (code) {
    case 0x0082:
        record.transmission.parameters.frequency = 473000;
        break;
    case 0x0183: {
        auto& t = record.system.dateTime;
        t.UTCYear = 2026;
        t.UTCMonth = 6;
        t.UTCDay = 30;
        t.UTCHour = 23;
        break;
    }
    case 0x0281:
        record.io.relayOutputSettings = record.io.relayOutputs[1];
        break;
    case 0x0482:
        media.setVideoSrcConfig.config = media.videoSrcConfigs.list[1];
        break;
    case 0x0484:
        media.setVideoEncConfig = media.videoEncConfigs.list[1];
        break;
    case 0x0486:
        media.setAudioSrcConfig.config = media.audioSrcConfigs[0];
        break;
    case 0x0487:
        media.setAudioEncConfig.token = media.audioEncConfigs[0].token;
        break;
    case 0x0680:
    case 0x0681:
        record.rules.command.rule = record.rules.rules.list[0];
        break;
    case 0x0582:
        record.ptz.setPreset.string1 = media.profiles.list[0].token;
        record.ptz.setPreset.string2 = RCString("Gate");
        break;
    default:
        break;
    }
}

struct RcReply {
    Bytes command;
    uint16_t code = 0;
    uint8_t returnCode = 0;
    Bytes userName;
    Bytes password;
    unsigned bodyOffset = 0; // the body runs up to the checksum
    Bytes body() const { return Bytes(command.begin() + bodyOffset, command.end() - 1); }

    // The body read into a record by the reply layout; false when the
    // layout does not end exactly where the body does.
    bool readInto(TxRC& record) const
    {
        const auto length = static_cast<unsigned>(command.size() - 1);
        rc::FieldReader reader(command.data(), length, bodyOffset, rc::Direction::Reply);
        rc::visitBody(reader, record, code);
        return reader.position() == length;
    }
};

// The packets of one command joined, with every header field checked; none
// when they do not make one well-formed command.
inline std::optional<RcReply> joinReply(const std::vector<sim::RcFrame>& frames, uint16_t txId, uint16_t rxId)
{
    if (frames.empty())
        return std::nullopt;
    RcReply reply;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const sim::RcFrame& frame = frames[i];
        EXPECT_TRUE(frame.valid());
        EXPECT_EQ(frame.transmitterId(), txId);
        EXPECT_EQ(frame.receiverId(), rxId);
        EXPECT_EQ(frame.packetCount(), frames.size());
        EXPECT_EQ(frame.packetIndex(), i + 1);
        EXPECT_LE(frame.payloadLength(), 169);
        if (i > 0) {
            EXPECT_EQ(frame.sequence(), uint16_t(frames[i - 1].sequence() + 1));
        }
        if (i + 1 < frames.size()) {
            EXPECT_EQ(frame.payloadLength(), 169) << "only the last packet is short";
        }
        reply.command.insert(reply.command.end(), frame.payload().begin(), frame.payload().end());
    }
    const Bytes& c = reply.command;
    if (c.size() < 16 || be32(c.data()) + 1 != c.size())
        return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
        sum += c[i];
    if (c.back() != static_cast<uint8_t>(sum))
        return std::nullopt;
    reply.code = static_cast<uint16_t>(c[4] << 8 | c[5]);
    reply.returnCode = c[6];
    unsigned position = 7;
    for (Bytes* text : { &reply.userName, &reply.password }) {
        const uint32_t n = be32(c.data() + position);
        if (n > c.size() - 1 - position - 4)
            return std::nullopt;
        text->assign(c.begin() + position + 4, c.begin() + position + 4 + n);
        position += 4 + n;
    }
    reply.bodyOffset = position;
    return reply;
}

// One emulated transmitter off the air, with its engine.
class RcExchange {
public:
    static constexpr uint16_t kRxId = 7;

    explicit RcExchange(uint16_t txId = 466, int channel = 15, sim::RcAccount account = {})
        : txId_(txId)
        , transmitter_(std::make_shared<sim::Transmitter>(txId, channel))
        , engine_(std::make_shared<sim::TransmitterRc>(txId, std::move(account)))
    {
        transmitter_->setEngine(engine_);
    }

    uint16_t txId() const { return txId_; }
    sim::Transmitter& transmitter() { return *transmitter_; }
    sim::TransmitterRc& engine() { return *engine_; }

    // The packets the engine answers a command with, sent from rxId.
    std::vector<sim::RcFrame> send(const Bytes& command, uint16_t rxId = kRxId)
    {
        std::vector<sim::RcFrame> answered;
        for (const auto& frame : sim::RcFramer(txId_).split(command, rxId)) {
            auto frames = engine_->receive(*transmitter_, rxId, frame);
            answered.insert(answered.end(), frames.begin(), frames.end());
        }
        return answered;
    }
    // The reply to a command; none when there is none.
    std::optional<RcReply> ask(const Bytes& command) { return joinReply(send(command), txId_, kRxId); }
    // The reply to request code with its body from the record.
    std::optional<RcReply> ask(uint16_t code, TxRC& record) { return ask(request(code, requestBody(record, code))); }
    std::optional<RcReply> ask(uint16_t code) { return ask(request(code)); }

private:
    uint16_t txId_;
    std::shared_ptr<sim::Transmitter> transmitter_;
    std::shared_ptr<sim::TransmitterRc> engine_;
};

} // namespace ite::test
