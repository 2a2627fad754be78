#pragma once
// The reply parser: one complete reply from a transmitter into the fields of
// its record, followed by the reply's dump.

#include <cstdint>

namespace ite {
class TxDevice;
}

// `data` is the whole command (envelope included), `size` its byte count with
// the checksum byte, `code` its command code. Returns 0 when the reply was
// parsed or acknowledged, rc::kErrReplyTooShort when it is below its minimum
// size (the record unchanged), rc::kErrCmdNotSupported for a code with no
// handler (nothing printed, the record unchanged). A body that ends early
// leaves fallbacks in the fields it lacks and still returns 0. The return
// code in the envelope is not looked at. The caller holds the device's
// response mutex.
std::uint32_t parseRC(ite::TxDevice* device, unsigned short code, const unsigned char* data, unsigned int size);
