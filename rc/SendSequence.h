#pragma once
// The numbering of the packets sent to one transmitter: its id and a running
// 16-bit counter that never restarts between commands.

#include <cstdint>

#include "platform/Mutex.h"

namespace ite {

class SendSequence {
public:
    explicit SendSequence(std::uint16_t txID = 0)
        : txID_(txID)
    {
    }
    SendSequence(const SendSequence&) = delete;
    SendSequence& operator=(const SendSequence&) = delete;

    // Held by the sender for the whole split-and-send of one command, so the
    // packets of two commands never interleave and no increment is lost.
    Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

    std::uint16_t txID() const { return txID_; }
    void setTxID(std::uint16_t txID) { txID_ = txID; }
    std::uint16_t counter() const REQUIRES(mutex_) { return counter_; }

    // The sequence number of the next packet: the counter plus one, wrapping
    // from 65535 to 0. The first packet ever sent carries 1.
    std::uint16_t next() REQUIRES(mutex_) { return counter_ = static_cast<std::uint16_t>(counter_ + 1); }

private:
    Mutex mutex_; // guards counter_: held by the sender for a whole split-and-send
    std::uint16_t txID_;
    std::uint16_t counter_ GUARDED_BY(mutex_) = 0;
};

} // namespace ite
