#pragma once
// What the emulated driver does with one request: decodes the record at the
// driver's offsets, changes the receiver's state and encodes the answer,
// with the error code a test injected.

#include <cstdint>

#include "sim/Air.h"
#include "sim/DriverRequests.h"
#include "sim/ReceiverState.h"
#include "sim/RecordView.h"

namespace ite::sim {

class RequestServer {
public:
    RequestServer(ReceiverState& state, Air& air, uint16_t rxId)
        : state_(state)
        , air_(air)
        , rxId_(rxId)
    {
    }

    // 0, or −errno for a record the driver refuses (a bad address or size).
    int serve(const RequestInfo& info, RecordView record);

private:
    // What the tuner hears now; none when nothing is on the air there.
    std::optional<Signal> heard() const;
    void readSignal(RecordView record) const;
    void readDriverInformation(RecordView record) const;
    int readTpsInfo(RecordView record) const;
    int sendRc(RecordView record);
    void controlRegister(RecordView record, bool endeavour, bool write);

    ReceiverState& state_;
    Air& air_;
    uint16_t rxId_;
};

} // namespace ite::sim
