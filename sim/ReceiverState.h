#pragma once
// Everything an emulated receiver keeps, as a plain record: tests read a copy
// and change it through Receiver::edit.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sim/Faults.h"

namespace ite::sim {

// The driver information texts; each is cut to its field's width.
struct DriverTexts {
    std::string driverVersion = "1.4.0-sim";
    std::string apiVersion = "1.4.0.0-sim";
    std::string firmwareVersion1 = "8.12.1.0";
    std::string firmwareVersion2 = "6.3.0.0";
    std::string company = "ITE";
    std::string model = "IT930x emulated receiver";
};

struct Tuning {
    uint32_t frequencyKHz = 0;
    uint16_t bandwidthKHz = 0;
};

// The driver's statistics counters, passed through by the plug-in.
struct Counters {
    uint64_t a = 0;
    uint64_t b = 0;
    uint16_t c = 0;
};

// Registers of the two processors (selector 0 or 8), in the plain and the
// Endeavour space.
struct RegisterKey {
    bool endeavour;
    uint32_t processor;
    uint16_t address;
    bool operator<(const RegisterKey& other) const
    {
        return std::tie(endeavour, processor, address) < std::tie(other.endeavour, other.processor, other.address);
    }
};

// One call that reached the receiver, for tests to check what was asked and
// in which order.
struct Event {
    enum class Kind { Open, Ioctl, Close };
    Kind kind;
    unsigned long request = 0; // Ioctl: the request number
    std::vector<uint8_t> record; // Ioctl: the record as it came in
    int flags = 0; // Open: the open flags
};

struct SentRc {
    uint32_t frequencyKHz;
    std::vector<uint8_t> bytes;
};

struct ReceiverState {
    // Long logs are cut from the front.
    static constexpr std::size_t kMaxEvents = 4096;
    static constexpr std::size_t kMaxSentRc = 4096;

    DriverTexts texts;
    Tuning tuning;
    Counters counters;
    uint8_t powerSaving = 0;
    uint8_t statisticRangeFirst = 0;
    uint16_t statisticRangeSecond = 0;

    bool pidTableEnabled = false;
    std::map<uint8_t, uint16_t> pidTable; // index -> PID

    std::array<uint8_t, 256> eeprom {};
    std::map<RegisterKey, uint8_t> registers;
    std::array<uint8_t, 260> nullPacketFilter {};
    uint16_t deviceId = 0x9303;
    uint8_t boardInput = 0;
    uint32_t resetValue = 0;
    unsigned resets = 0;

    bool capturing = false;
    // Tuning requests (AcquireChannel) served: one per channel test of a
    // search, and one more for the channel it settles on.
    uint64_t tunings = 0;
    std::deque<SentRc> sentRc;
    std::deque<Event> events;

    Faults faults;
};

// Appends to a log, dropping its oldest entry when it is full.
template <typename T> void keepLast(std::deque<T>& log, T entry, std::size_t max)
{
    if (log.size() >= max)
        log.pop_front();
    log.push_back(std::move(entry));
}

} // namespace ite::sim
