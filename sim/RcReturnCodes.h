#pragma once
// The return codes an emulated transmitter puts into byte 6 of its replies.
// 253 is left alone: the plug-in counts it as a success.

#include <cstdint>

namespace ite::sim::rcResult {

inline constexpr uint8_t kOk = 0;
// The request's user name or password is not the transmitter's account.
inline constexpr uint8_t kAccessDenied = 1;
// No command of the table has this code.
inline constexpr uint8_t kUnknownCommand = 2;
// The body does not match the command's layout (short, long, or the request
// marker 0xFF missing).
inline constexpr uint8_t kMalformed = 3;
// A value the transmitter cannot take: a frequency off its range or off the
// channel table, a token it does not have, a date that does not exist, an
// encoder setting outside its options.
inline constexpr uint8_t kRejected = 4;

} // namespace ite::sim::rcResult
