#pragma once
// The command builder: one complete request, envelope and body, from the
// current values of a transmitter's record.

#include <cstdint>

#include "rc/TxDevice.h"

// Builds the request `code` into the device's outgoing command and returns 0.
// rc::kErrCmdNotSupported (after a line on standard output) when `code` is not
// a request of the command set, the outgoing command keeping its size;
// rc::kErrRuleTypeNotSupported when a rule command holds a rule type outside
// 16 to 20, nothing written. Never changes the record. The caller holds the
// device's command mutex, then its response mutex.
std::uint32_t makeRcCommand(ite::TxDevice* device, unsigned short code)
    REQUIRES(device->commandMutex(), device->responseMutex());
