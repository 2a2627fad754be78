#pragma once
// The receiver driver's ioctl requests: number, record size and the fields the
// device API sets and reads, in the order of the driver's request table. Every
// integer field is unsigned little-endian; bytes not named stay zero.

#include <cstdint>

#include "driver/DtvRecord.h"

namespace ite::dtv {

struct ControlPowerSaving {
    static constexpr unsigned long request = 0x40206B1E;
    static constexpr std::size_t size = 32;
    static constexpr Field<uint8_t> control { 1 };
    static constexpr Field<uint64_t> error { 8 };
};

struct AcquireChannel {
    static constexpr unsigned long request = 0x801C6B14;
    static constexpr std::size_t size = 28;
    static constexpr Field<uint16_t> bandwidthKHz { 2 };
    static constexpr Field<uint32_t> frequencyKHz { 4 };
    static constexpr Field<uint32_t> error { 8 };
};

struct IsLocked {
    static constexpr unsigned long request = 0x801C6B15;
    static constexpr std::size_t size = 28;
    static constexpr Field<uint32_t> locked { 4 };
    static constexpr Field<uint32_t> error { 8 };
};

// Enabling and disabling share one request; byte 1 tells them apart.
struct ControlPidTable {
    static constexpr unsigned long request = 0x40186B03;
    static constexpr std::size_t size = 24;
    static constexpr Field<uint8_t> enable { 1 };
    static constexpr Field<uint32_t> error { 4 };
};

struct AddPid {
    static constexpr unsigned long request = 0x40346B04;
    static constexpr std::size_t size = 52;
    static constexpr Field<uint8_t> index { 1 };
    static constexpr Field<uint16_t> pid { 28 };
    static constexpr Field<uint32_t> error { 32 };
};

struct RemovePid : AddPid {
    static constexpr unsigned long request = 0x40346B05;
};

struct ResetPidTable {
    static constexpr unsigned long request = 0x40186B02;
    static constexpr std::size_t size = 24;
    static constexpr Field<uint32_t> error { 4 };
};

struct GetSignal {
    static constexpr unsigned long request = 0x80246B18;
    static constexpr std::size_t size = 36;
    static constexpr Field<uint32_t> present { 4 };
    static constexpr Field<uint32_t> secondIndicator { 8 };
    static constexpr Field<uint8_t> quality { 12 };
    static constexpr Field<uint8_t> strength { 13 };
};

struct GetCounters {
    static constexpr unsigned long request = 0x80586B19;
    static constexpr std::size_t size = 88;
    static constexpr Field<uint16_t> counterC { 8 };
    static constexpr Field<uint64_t> counterA { 16 };
    static constexpr Field<uint64_t> counterB { 24 };
    static constexpr Field<uint32_t> error { 64 };
};

struct GetChannelTpsInfo {
    static constexpr unsigned long request = 0x80286B12;
    static constexpr std::size_t size = 40;
    static constexpr Field<uint64_t> address { 8 };
    static constexpr Field<uint64_t> error { 16 };
};

struct SetStatisticRange {
    static constexpr unsigned long request = 0x40206B16;
    static constexpr std::size_t size = 32;
    static constexpr Field<uint8_t> first { 1 };
    static constexpr Field<uint16_t> second { 2 };
    static constexpr Field<uint64_t> error { 8 };
};

// The driver does not look into the capture records; they go out zeroed.
struct StartCapture {
    static constexpr unsigned long request = 0x80186F01;
    static constexpr std::size_t size = 24;
};

struct StopCapture {
    static constexpr unsigned long request = 0x80186F02;
    static constexpr std::size_t size = 24;
};

// A fixed-width text field: a text as wide as the field has no terminator.
struct Text {
    std::size_t offset;
    std::size_t width;
};

// The caller's DtvDriverInformation is the record; bytes 80 to 103 are unused.
struct GetDriverInformation {
    static constexpr unsigned long request = 0x81146F00;
    static constexpr std::size_t size = 276;
    static constexpr Text driverVersion { 0, 16 };
    static constexpr Text apiVersion { 16, 32 };
    static constexpr Text firmwareVersion1 { 48, 16 };
    static constexpr Text firmwareVersion2 { 64, 16 };
    static constexpr Text company { 104, 8 };
    static constexpr Text model { 112, 32 };
    static constexpr Field<uint32_t> error { 144 };
};

struct SendRc {
    static constexpr unsigned long request = 0x80206F04;
    static constexpr std::size_t size = 32;
    static constexpr Field<uint64_t> length { 0 };
    static constexpr Field<uint64_t> address { 8 };
};

struct ReadEeprom {
    static constexpr unsigned long request = 0x81206B08;
    static constexpr std::size_t size = 288;
    static constexpr Field<uint16_t> address { 2 };
    static constexpr Field<uint8_t> count { 4 };
    static constexpr Field<uint8_t> value { 5 };
    static constexpr Field<uint64_t> error { 264 };
};

struct WriteEeprom {
    static constexpr unsigned long request = 0x81206B02;
    static constexpr std::size_t size = 288;
    static constexpr Field<uint8_t> count { 4 };
    static constexpr std::size_t imageOffset = 5;
    static constexpr std::size_t imageSize = 256;
    static constexpr Field<uint64_t> error { 264 };
};

struct ReadRegister {
    static constexpr unsigned long request = 0x81206B06;
    static constexpr std::size_t size = 288;
    static constexpr Field<uint32_t> processor { 4 };
    static constexpr Field<uint16_t> address { 8 };
    static constexpr Field<uint8_t> count { 10 };
    static constexpr Field<uint8_t> value { 11 };
    static constexpr Field<uint32_t> error { 268 };
};

struct WriteRegister : ReadRegister {
    static constexpr unsigned long request = 0x41206B00;
};

struct ReadEndeavourRegister : ReadRegister {
    static constexpr unsigned long request = 0x81206F01;
};

struct WriteEndeavourRegister : ReadRegister {
    static constexpr unsigned long request = 0x41206F00;
};

// The caller's 2-byte location is the record.
struct GetDeviceId {
    static constexpr unsigned long request = 0x80026F08;
    static constexpr std::size_t size = 2;
};

// The caller's DtvNullPacketFilter is the record.
struct NullPacketFilter {
    static constexpr unsigned long request = 0x81086F02;
    static constexpr std::size_t size = 264;
    static constexpr Field<uint32_t> error { 260 };
};

struct GetBoardInputValue {
    static constexpr unsigned long request = 0x80026B1F;
    static constexpr std::size_t size = 2;
    static constexpr Field<uint8_t> value { 0 };
};

struct ResetRx {
    static constexpr unsigned long request = 0x80046F05;
    static constexpr std::size_t size = 4;
    static constexpr Field<uint32_t> value { 0 };
};

} // namespace ite::dtv
