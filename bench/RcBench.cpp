// Return-channel costs: splitting and reassembling commands, and reading and
// writing bodies through their descriptions.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/Quiet.h"
#include "platform/MutexLocker.h"
#include "rc/CommandBodies.h"
#include "rc/CommandBuilder.h"
#include "rc/FieldReader.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "rc/RcCommand.h"
#include "rc/ReplyParser.h"
#include "rc/TxDevice.h"
#include "sim/TransmitterRc.h"

namespace {

ite::RcCommand commandOf(std::size_t total)
{
    ite::RcCommand command;
    std::vector<std::uint8_t>& c = command.bytes();
    c.assign(total, 0x5A);
    const auto l = static_cast<std::uint32_t>(total - 1);
    c[0] = l >> 24, c[1] = l >> 16, c[2] = l >> 8, c[3] = static_cast<std::uint8_t>(l);
    unsigned sum = 0;
    for (std::size_t i = 0; i < l; ++i)
        sum += c[i];
    c[l] = static_cast<std::uint8_t>(sum);
    return command;
}

void BM_SplitAndReassemble(benchmark::State& state)
{
    const ite::RcCommand command = commandOf(static_cast<std::size_t>(state.range(0)));
    ite::SendSequence sequence(0x1234);
    std::vector<ite::RcPacketBuffer> packets;
    ite::RcCommand in;
    in.reserve(256);
    // Held as the sender holds it for a command.
    ite::MutexLocker lock(sequence.mutex());
    for (auto _ : state) {
        command.mkPackets(sequence, 1, packets);
        for (const ite::RcPacketBuffer& packet : packets)
            benchmark::DoNotOptimize(in.addPacket(packet.packet()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}
BENCHMARK(BM_SplitAndReassemble)->Arg(16)->Arg(169)->Arg(1000)->Arg(4000);

// A profiles reply (0x8400) of n profiles with their tail, the largest body
// the start-up exchange reads.
std::vector<std::uint8_t> profilesReply(std::uint8_t n)
{
    TxRC rc;
    rc.media.profiles.list.reset(n);
    rc.media.profiles.extensionFlag = 1;
    for (rc::Profile& p : rc.media.profiles.list)
        p.name = p.token = p.videoSrcToken = p.videoEncToken = RCString("profile_token");
    rc::FieldSizer sizer(rc::Direction::Reply);
    rc::visitBody(sizer, rc, 0x8400);
    std::vector<std::uint8_t> body(sizer.size());
    unsigned int position = 0;
    rc::FieldWriter writer(body.data(), &position, rc::Direction::Reply);
    rc::visitBody(writer, rc, 0x8400);
    return body;
}

void BM_ReadProfilesReply(benchmark::State& state)
{
    const auto body = profilesReply(static_cast<std::uint8_t>(state.range(0)));
    TxRC rc;
    for (auto _ : state) {
        rc::FieldReader reader(body.data(), static_cast<unsigned>(body.size()), 0, rc::Direction::Reply);
        rc::visitBody(reader, rc, 0x8400);
        benchmark::DoNotOptimize(reader.position());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadProfilesReply)->Arg(2)->Arg(16);

void BM_BuildTransmissionParameters(benchmark::State& state)
{
    TxRC rc;
    std::vector<std::uint8_t> body;
    for (auto _ : state) {
        rc::FieldSizer sizer(rc::Direction::Request);
        rc::visitBody(sizer, rc, 0x0082);
        body.resize(sizer.size());
        unsigned int position = 0;
        rc::FieldWriter writer(body.data(), &position, rc::Direction::Request);
        rc::visitBody(writer, rc, 0x0082);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_BuildTransmissionParameters);

void BM_FreshRecord(benchmark::State& state)
{
    for (auto _ : state) {
        TxRC rc;
        benchmark::DoNotOptimize(&rc);
    }
}
BENCHMARK(BM_FreshRecord);

// A reply command around a body: length, code, return code 0, two empty
// strings, the body and a checksum byte (the parser does not look at it).
std::vector<std::uint8_t> replyOf(std::uint16_t code, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> reply(15 + body.size());
    reply[4] = static_cast<std::uint8_t>(code >> 8);
    reply[5] = static_cast<std::uint8_t>(code);
    std::copy(body.begin(), body.end(), reply.begin() + 15);
    const auto l = static_cast<std::uint32_t>(reply.size());
    reply[0] = l >> 24, reply[1] = l >> 16, reply[2] = l >> 8, reply[3] = static_cast<std::uint8_t>(l);
    reply.push_back(0);
    return reply;
}

// A whole profiles reply through the parser, the dump included (its output
// goes to /dev/null, as a terminal would only add its own cost).
void BM_ParseProfilesReply(benchmark::State& state)
{
    const std::vector<std::uint8_t> reply = replyOf(0x8400, profilesReply(static_cast<std::uint8_t>(state.range(0))));
    bench::Quiet quiet;
    ite::TxDevice device;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseRC(&device, 0x8400, reply.data(), static_cast<unsigned>(reply.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseProfilesReply)->Arg(2)->Arg(16);

// The queries of the start-up exchange in the order it asks them, the
// setting of the transmitter's clock last.
constexpr std::uint16_t kStartUpCodes[]
    = { 0x0001, 0x0002, 0x0101, 0x0400, 0x0401, 0x0402, 0x0404, 0x0103, 0x0105, 0x0183 };

// The replies an emulated camera gives to the start-up queries, bodies from
// its own record, parsed one after the other with their dumps.
void BM_ParseStartUpReplies(benchmark::State& state)
{
    const TxRC camera = ite::sim::TransmitterRc(466).record();
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> replies;
    for (const std::uint16_t query : kStartUpCodes) {
        TxRC record = camera;
        const std::uint16_t code = ite::RcCommand::in2outID(query);
        rc::FieldSizer sizer(rc::Direction::Reply);
        rc::visitBody(sizer, record, code);
        std::vector<std::uint8_t> body(sizer.size());
        unsigned int position = 0;
        rc::FieldWriter writer(body.data(), &position, rc::Direction::Reply);
        rc::visitBody(writer, record, code);
        replies.emplace_back(code, replyOf(code, body));
    }
    bench::Quiet quiet;
    ite::TxDevice device;
    std::uint32_t failed = 0;
    for (auto _ : state) {
        for (const auto& [code, reply] : replies)
            failed |= parseRC(&device, code, reply.data(), static_cast<unsigned>(reply.size()));
    }
    if (failed)
        state.SkipWithError("a start-up reply did not parse");
    state.counters["replies_per_second"]
        = benchmark::Counter(static_cast<double>(state.iterations() * replies.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseStartUpReplies);

// The start-up queries built from a transmitter object that holds the
// camera's replies, as the exchange builds them one after the other.
void BM_BuildStartUpCommands(benchmark::State& state)
{
    ite::TxDevice device(466, 177000);
    static_cast<TxRC&>(device) = ite::sim::TransmitterRc(466).record();
    device.prepareDateTime();
    ite::MutexLocker commandLock(device.commandMutex());
    ite::MutexLocker responseLock(device.responseMutex());
    std::uint32_t failed = 0;
    for (auto _ : state) {
        for (const std::uint16_t code : kStartUpCodes)
            failed |= makeRcCommand(&device, code);
        benchmark::DoNotOptimize(device.outgoingCommand().bytes().data());
    }
    if (failed)
        state.SkipWithError("a start-up query was not built");
    state.counters["commands_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * std::size(kStartUpCodes)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildStartUpCommands);

void BM_MakeRcCommand(benchmark::State& state)
{
    ite::TxDevice device;
    const auto code = static_cast<std::uint16_t>(state.range(0));
    ite::MutexLocker commandLock(device.commandMutex());
    ite::MutexLocker responseLock(device.responseMutex());
    for (auto _ : state)
        benchmark::DoNotOptimize(makeRcCommand(&device, code));
}
BENCHMARK(BM_MakeRcCommand)->Arg(0x0101)->Arg(0x0082)->Arg(0x0484);

} // namespace
