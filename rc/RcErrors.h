#pragma once
// Result codes of the return-channel layer. Every operation of the layer
// reports through these values; nothing here throws.

#include <cstdint>

namespace rc {

inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kErrCmdNotSupported = 0x5000001; // not a command of the set
inline constexpr std::uint32_t kErrOutOfData = 0x5000003; // a read needs more bytes than remain
inline constexpr std::uint32_t kErrRuleTypeNotSupported = 0x500000B; // rule type outside 16 to 20
inline constexpr std::uint32_t kErrReplyTooShort = 0x5000038; // reply below its minimum size

} // namespace rc
