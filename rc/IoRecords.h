#pragma once
// Family 0x02 of the TxRC record: digital inputs and relay outputs, with the
// wire layout of each section and the bodies of the family's commands.

#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RCString.h"
#include "rc/RcList.h"

namespace rc {

struct DigitalInput {
    RCString token;
};

// An element of the 0x8201 reply, and the single 0x0281 request copy.
struct RelayOutput {
    RCString token;
    std::uint8_t mode = 0;
    std::uint32_t delayTime = 0;
    std::uint8_t idleState = 0;
};

// 0x0280 request (relay command A); meaning not fixed, no reply fills it.
struct RelayCommandA {
    RCString string1;
    std::uint8_t byte1 = 0;
};

struct InputsOutputs {
    RcList<DigitalInput> digitalInputs; // 0x8200 reply
    RcList<RelayOutput> relayOutputs; // 0x8201 reply
    RelayOutput relayOutputSettings; // 0x0281 request
    RelayCommandA commandA;
};

// Sections in wire order ----------------------------------------------------

template <class V> void describe(V& v, DigitalInput& s)
{
    v.string("token", s.token);
}

template <class V> void describe(V& v, RelayOutput& s)
{
    v.string("token", s.token);
    v.u8("mode", s.mode);
    v.u32("delayTime", s.delayTime);
    v.u8("idleState", s.idleState);
}

// Bodies by command code ----------------------------------------------------

// The body of `code` within family 0x02; false when the family has no such
// command.
template <class V> bool visitIoBody(V& v, InputsOutputs& s, std::uint16_t code)
{
    switch (code) {
    case 0x0200: // getDigitalInputs
        return true;
    case 0x8200:
        v.list("digitalInputList", s.digitalInputs);
        return true;
    case 0x0201: // getRelayOutputs
        return true;
    case 0x8201:
        v.list("relayOutputList", s.relayOutputs);
        return true;
    case 0x0280: // relay command A
        v.string("string1", s.commandA.string1);
        v.u8("byte1", s.commandA.byte1);
        return true;
    case 0x0281: // setRelayOutputSettings: one output, fields as in the 0x8201 list
        describe(v, s.relayOutputSettings);
        return true;
    default:
        return false;
    }
}

} // namespace rc
