/*
 * Carries out one driver request on the receiver's state and the air. serve() picks the action by
 * request number, reads its arguments from the record and writes answers back into the same
 * record. Failures travel two ways: a refused record ends in a negative errno as the return value,
 * while a driver error goes into the record's error field and the call still returns 0.
 */
#include "sim/RequestServer.h"

#include <cerrno>
#include <cstring>

namespace ite::sim {

namespace {

// Offsets are the driver's (little-endian unsigned fields, widths in bytes).
constexpr uint64_t kErrorBadAddress = 0x01; // EEPROM address beyond the 256 bytes
constexpr std::size_t kMaxRcBytes = 4096;
constexpr std::size_t kTpsRecordSize = 16;

} // namespace

// Frequency 0 is the state before the first tuning, so the air is not asked at all.
std::optional<Signal> RequestServer::heard() const
{
    if (state_.tuning.frequencyKHz == 0)
        return std::nullopt;
    return air_.signal(state_.tuning.frequencyKHz, state_.tuning.bandwidthKHz);
}

int RequestServer::serve(const RequestInfo& info, RecordView record)
{
    using namespace request;
    int result = 0;
    uint64_t error = 0;
    switch (info.number) {
    case kControlPowerSaving:
        state_.powerSaving = static_cast<uint8_t>(record.read(1, 1));
        break;
    case kAcquireChannel:
        state_.tuning.bandwidthKHz = static_cast<uint16_t>(record.read(2, 2));
        state_.tuning.frequencyKHz = static_cast<uint32_t>(record.read(4, 4));
        // Counts each request, even one that repeats the current channel.
        ++state_.tunings;
        break;
    case kIsLocked: {
        const auto signal = heard();
        record.write(4, 4, signal && signal->present ? 1 : 0);
        break;
    }
    case kControlPidTable:
        state_.pidTableEnabled = record.read(1, 1) != 0;
        break;
    case kAddPid:
        // An index already in use gets the new PID.
        state_.pidTable[static_cast<uint8_t>(record.read(1, 1))] = static_cast<uint16_t>(record.read(28, 2));
        break;
    case kRemovePid:
        state_.pidTable.erase(static_cast<uint8_t>(record.read(1, 1)));
        break;
    case kResetPidTable:
        state_.pidTable.clear();
        break;
    case kGetSignal:
        readSignal(record);
        break;
    case kGetCounters:
        record.write(8, 2, state_.counters.c);
        record.write(16, 8, state_.counters.a);
        record.write(24, 8, state_.counters.b);
        break;
    case kGetChannelTpsInfo:
        result = readTpsInfo(record);
        break;
    case kSetStatisticRange:
        state_.statisticRangeFirst = static_cast<uint8_t>(record.read(1, 1));
        state_.statisticRangeSecond = static_cast<uint16_t>(record.read(2, 2));
        break;
    case kStartCapture:
        // Only the flag changes here; the stream itself belongs to Receiver, which updates it
        // after the request.
        state_.capturing = true;
        break;
    case kStopCapture:
        state_.capturing = false;
        break;
    case kGetDriverInformation:
        readDriverInformation(record);
        break;
    case kSendRc:
        result = sendRc(record);
        break;
    case kReadEeprom: {
        const auto address = record.read(2, 2);
        // Address 255 is the last one served; 256 reports kErrorBadAddress and leaves the value
        // byte as it came in.
        if (address < state_.eeprom.size())
            record.write(5, 1, state_.eeprom[address]);
        else
            error = kErrorBadAddress;
        break;
    }
    case kWriteEeprom:
        // Needs a record of at least 261 bytes (5 + 256), because bytes() bypasses the bounds
        // check of read().
        std::memcpy(state_.eeprom.data(), record.bytes() + 5, state_.eeprom.size());
        break;
    case kReadRegister:
    case kWriteRegister:
    case kReadEndeavourRegister:
    case kWriteEndeavourRegister:
        controlRegister(record, info.number == kReadEndeavourRegister || info.number == kWriteEndeavourRegister,
            info.number == kWriteRegister || info.number == kWriteEndeavourRegister);
        break;
    case kGetDeviceId:
        record.write(0, 2, state_.deviceId);
        break;
    case kNullPacketFilter:
        std::memcpy(state_.nullPacketFilter.data(), record.bytes(), state_.nullPacketFilter.size());
        break;
    case kGetBoardInputValue:
        record.write(0, 1, state_.boardInput);
        break;
    case kResetRx:
        state_.resetValue = static_cast<uint32_t>(record.read(0, 4));
        ++state_.resets;
        break;
    }
    // A refused record, or a request without an error field, gets no error code written.
    if (result != 0 || info.errorWidth == 0)
        return result;

    // An injected code replaces the real one, but the action above has already happened: a tuning
    // request with an injected error still changes the tuning and the count.
    const auto injected = state_.faults.driverErrors.find(info.number);
    record.write(
        info.errorOffset, info.errorWidth, injected != state_.faults.driverErrors.end() ? injected->second : error);
    return 0;
}

void RequestServer::readSignal(RecordView record) const
{
    // With nothing heard, the answer is an absent signal with all values zero, so the fields are
    // written in either case.
    const Signal signal = heard().value_or(Signal { false, 0, 0, 0 });
    record.write(4, 4, signal.present ? 1 : 0);
    record.write(8, 4, signal.secondIndicator);
    record.write(12, 1, signal.quality);
    record.write(13, 1, signal.strength);
}

void RequestServer::readDriverInformation(RecordView record) const
{
    // Bytes 80 to 103 are not the driver's to fill.
    const DriverTexts& texts = state_.texts;
    record.writeText(0, 16, texts.driverVersion.c_str());
    record.writeText(16, 32, texts.apiVersion.c_str());
    record.writeText(48, 16, texts.firmwareVersion1.c_str());
    record.writeText(64, 16, texts.firmwareVersion2.c_str());
    record.writeText(104, 8, texts.company.c_str());
    record.writeText(112, 32, texts.model.c_str());
}

// The TPS parameters go to the address in the record: frequency (32-bit) at
// 0, bandwidth (16-bit) at 4, lock (8-bit) at 6, zeros to 16 bytes.
int RequestServer::readTpsInfo(RecordView record) const
{
    // The record carries a pointer as a 64-bit number, valid because the emulated driver shares
    // the caller's address space. The caller must provide kTpsRecordSize writable bytes there.
    auto* out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(record.read(8, 8)));
    if (!out)
        return -EFAULT;
    RecordView tps(out, kTpsRecordSize);
    std::memset(out, 0, kTpsRecordSize);
    const auto signal = heard();
    tps.write(0, 4, state_.tuning.frequencyKHz);
    tps.write(4, 2, state_.tuning.bandwidthKHz);
    tps.write(6, 1, signal && signal->present ? 1 : 0);
    return 0;
}

int RequestServer::sendRc(RecordView record)
{
    const auto length = record.read(0, 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record.read(8, 8)));
    // Checked before the bytes are touched: 4096 passes, 4097 is refused. A null address is
    // accepted with length 0 and sends an empty packet.
    if (length > kMaxRcBytes)
        return -EINVAL;
    if (length > 0 && !bytes)
        return -EFAULT;
    std::vector<uint8_t> packet(bytes, bytes + length);
    // Transmit before logging, since the next line moves the packet's bytes into the log.
    air_.transmitRc(rxId_, state_.tuning.frequencyKHz, packet);
    keepLast(state_.sentRc, SentRc { state_.tuning.frequencyKHz, std::move(packet) }, ReceiverState::kMaxSentRc);
    return 0;
}

void RequestServer::controlRegister(RecordView record, bool endeavour, bool write)
{
    // The space is part of the key, so one address holds separate values in the plain and the
    // Endeavour space.
    const RegisterKey key { endeavour, static_cast<uint32_t>(record.read(4, 4)),
        static_cast<uint16_t>(record.read(8, 2)) };
    // A register never written reads as 0, and reading it adds no entry to the map.
    if (write)
        state_.registers[key] = static_cast<uint8_t>(record.read(11, 1));
    else
        record.write(11, 1, state_.registers.count(key) ? state_.registers.at(key) : 0);
}

} // namespace ite::sim
