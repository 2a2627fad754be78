#pragma once
// Everything an emulated transmitter's return channel answers from and
// changes: its TxRC record (starting from cameraDefaults), the on-screen
// display of each video source configuration, its hardware registers and its
// clock. Takes in request bodies and builds reply bodies; knows nothing of
// packets, credentials or the air.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rc/TxRC.h"
#include "sim/RcEnvelope.h"
#include "sim/TransmitterClock.h"

namespace ite::sim {

class TransmitterState {
public:
    explicit TransmitterState(uint16_t transmitterId);

    struct Outcome {
        uint8_t returnCode = 0;
        // Set by a change of transmission parameters: the channel index to
        // move to.
        std::optional<int> channel;
    };
    // Reads the body of request `code` (a code of the command table) from a
    // command, checks it and takes it in; on any failure nothing changes.
    Outcome take(const std::vector<uint8_t>& command, const RcEnvelope& envelope);

    // The body of reply `replyCode` as it stands, the transmitter being on
    // `channel`; false when the reply has no body.
    bool replyBody(uint16_t replyCode, int channel, std::vector<uint8_t>& body);

    const TxRC& record() const { return rc_; }
    TxRC& record() { return rc_; }

private:
    // Check and carry out what a request changes beyond its own fields;
    // the return code.
    uint8_t effects(uint16_t code, TxRC& next, uint8_t requestFlag, Outcome& outcome);
    uint8_t setVideoEncoder(TxRC& next) const;
    uint8_t setVideoSource(TxRC& next) const;
    uint8_t setPreset(TxRC& next) const;
    void readRegisters(rc::HwRegisters& registers) const;
    void writeRegisters(const rc::HwRegisters& registers);

    TxRC rc_;
    std::map<std::string, rc::OsdSettings, std::less<>> videoOsd_; // by video source configuration token
    std::map<std::pair<uint8_t, uint32_t>, uint8_t> registers_; // by selector and address
    TransmitterClock clock_;
};

} // namespace ite::sim
