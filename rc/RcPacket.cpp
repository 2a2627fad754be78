#include "rc/RcPacket.h"

#include <algorithm>

namespace ite {

unsigned int RcPacket::checksum(const unsigned char* data, unsigned int length)
{
    unsigned int sum = 0;
    for (unsigned int i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

unsigned int RcPacket::calcChecksum() const
{
    if (data_ == nullptr || size_ <= 3)
        return 0;
    const unsigned end = hasHeader() ? std::min<unsigned>(kHeaderSize + payloadLength(), size_) : size_;
    return checksum(data_ + 3, end - 3);
}

bool RcPacket::checkPacketCount() const
{
    return hasHeader() && packetCount() != 0 && packetIndex() != 0 && packetIndex() <= packetCount();
}

bool RcPacket::isValid() const
{
    // A view shorter than its header and checksum would make the tests read
    // past its end; packets from a transport-stream buffer are always 184.
    if (!hasHeader() || data_[0] != kStartMarker || data_[size_ - 1] != kEndMarker)
        return false;
    const unsigned n = payloadLength();
    if (n > kMaxPayload || kHeaderSize + n >= size_)
        return false;
    return data_[kHeaderSize + n] == (calcChecksum() & 0xFF);
}

void RcPacket::print() const
{
    // Rejected packets are routine on a noisy channel: the hook evaluates the
    // packet as a debugger would see it and writes nothing.
    [[maybe_unused]] const bool valid = isValid();
    [[maybe_unused]] const unsigned int sum = calcChecksum();
}

} // namespace ite
