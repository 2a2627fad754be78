#pragma once
// One camera transmitter as this receiver sees it: its TxRC record and the
// protocol state around it. Requests are built into its outgoing command and
// replies parsed into its record.
//
// Members keep the order of the full transmitter state; the in-flight slot,
// the packet numbering, the reassembly buffer and the response table join
// them where the comments say.

#include <cstdint>
#include <mutex>

#include "rc/RcCommand.h"
#include "rc/Security.h"
#include "rc/TxRC.h"

namespace ite {

class TxDevice : public TxRC {
public:
    // The record with its defaults and an empty outgoing command.
    TxDevice();
    TxDevice(const TxDevice&) = delete;
    TxDevice& operator=(const TxDevice&) = delete;

    // The strings of the latest reply, emptied for the reply about to be read.
    Security& rc_security();
    // Replies are not authenticated: whatever a transmitter sends is taken.
    bool rc_checkSecurity(Security& security);

    // The outgoing command resized to exactly n bytes (new ones zero).
    unsigned char* rc_getBuffer(unsigned int n);
    // The command has been written in place at data: its size becomes n.
    unsigned int rc_command(unsigned char* data, unsigned int n);

    // Held by whoever builds a request, parses a reply or touches the record.
    std::mutex& responseMutex() { return responseMutex_; }
    RcCommand& outgoingCommand() { return outgoing_; }
    const Security& replySecurity() const { return replySecurity_; }

private:
    // Guards the outgoing command, every parse of a reply into the record,
    // and the host's reads and edits of the record. Never held while sending.
    std::mutex responseMutex_;
    // configured flag, wanted reply code, send sequence, incoming command
    RcCommand outgoing_;
    Security replySecurity_;
    // response table, wanted-since
};

} // namespace ite
