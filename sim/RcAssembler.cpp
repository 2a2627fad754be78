/*
 * Joins the payloads of successive packets and releases the command only if wellFormed() accepts
 * it. bytes_, count_ and next_ hold the progress between calls, so each sender needs its own
 * assembler.
 */
#include "sim/RcAssembler.h"

namespace ite::sim {

namespace {

constexpr std::size_t kSmallestCommand = 7;

uint32_t lengthField(const std::vector<uint8_t>& command)
{
    return static_cast<uint32_t>(command[0]) << 24 | static_cast<uint32_t>(command[1]) << 16
        | static_cast<uint32_t>(command[2]) << 8 | command[3];
}

} // namespace

bool RcAssembler::wellFormed(const std::vector<uint8_t>& command)
{
    // The size test comes first because lengthField() reads four bytes. A 16-byte command must
    // announce 15.
    if (command.size() < kSmallestCommand || command.size() - 1 != lengthField(command))
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < command.size(); ++i)
        sum += command[i];
    return command.back() == static_cast<uint8_t>(sum);
}

std::optional<std::vector<uint8_t>> RcAssembler::add(const RcFrame& frame)
{
    const uint16_t index = frame.packetIndex();
    const uint16_t count = frame.packetCount();
    if (index == 1) {
        bytes_.clear();
        count_ = count;
    } else if (index != next_ || count != count_) {
        next_ = 0;
        return std::nullopt;
    }
    const auto payload = frame.payload();
    if (count == 0 || index > count || payload.empty()) {
        next_ = 0;
        return std::nullopt;
    }
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    // With a count of 3, packets 1 and 2 set next_ to 2 and 3, and packet 3 goes on to the check.
    if (index < count) {
        next_ = static_cast<uint16_t>(index + 1);
        return std::nullopt;
    }
    next_ = 0;
    // Exact: a payload that carries bytes past the command's end fails too.
    if (!wellFormed(bytes_))
        return std::nullopt;
    // The clear() at index 1 readies the moved-from buffer for the next command.
    return std::move(bytes_);
}

} // namespace ite::sim
