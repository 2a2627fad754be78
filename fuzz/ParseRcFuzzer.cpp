// Arbitrary bytes as a command from a transmitter, parsed under the code they
// carry. The parse runs twice into the same record, so that every list is
// released and read again, and the requests of the same pair are then built
// from what the reply left: whatever arrives, the parser stays within the
// bytes, and the builder still writes well-formed commands.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/MutexLocker.h"
#include "rc/CommandBuilder.h"
#include "rc/ReplyParser.h"
#include "rc/TxDevice.h"

namespace {

// The request whose reply carries `code`: the inverse of in2outID.
std::uint16_t requestOf(std::uint16_t code)
{
    return (code & 0xF000) == 0xF000 ? static_cast<std::uint16_t>(code & 0xEFFF)
                                     : static_cast<std::uint16_t>(code & 0x7FFF);
}

void buildAndCheck(ite::TxDevice& device, std::uint16_t request)
{
    ite::MutexLocker commandLock(device.commandMutex());
    ite::MutexLocker responseLock(device.responseMutex());
    device.outgoingCommand().clear();
    if (makeRcCommand(&device, request) == 0 && !device.outgoingCommand().isWellFormed())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The dumps are exercised, not read.
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFF)
        return -1;
    const auto code = static_cast<std::uint16_t>(size >= 6 ? data[4] << 8 | data[5] : 0);
    ite::TxDevice device;
    parseRC(&device, code, data, static_cast<unsigned int>(size));
    parseRC(&device, code, data, static_cast<unsigned int>(size));
    const std::uint16_t query = requestOf(code);
    buildAndCheck(device, query);
    buildAndCheck(device, static_cast<std::uint16_t>(query | 0x0080));
    return 0;
}
