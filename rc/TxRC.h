#pragma once
// Everything a transmitter and this system exchange over the return channel:
// the credentials, then one part per command family in ascending code order.
// Replies are parsed straight into the record and requests built straight
// from it; the wire layout of each part is described beside it (see
// rc/FieldVisitor.h and rc/CommandBodies.h).

#include "rc/ImagingRecords.h"
#include "rc/IoRecords.h"
#include "rc/MediaRecords.h"
#include "rc/MetadataRecords.h"
#include "rc/PtzRecords.h"
#include "rc/RCString.h"
#include "rc/RuleRecords.h"
#include "rc/SystemRecords.h"
#include "rc/TransmissionRecords.h"

struct TxRC {
    // Every number 0 and every string "NONE", except repeatPacketNum 1, the
    // metadata defaults, and lists made with default elements.
    TxRC();
    // Releases every string and list, nested ones included.
    ~TxRC();
    TxRC(const TxRC&) = default;
    TxRC& operator=(const TxRC&) = default;

    RCString userName;
    RCString password;

    rc::TransmissionTables transmission; // 0x00
    rc::DeviceSystem system; // 0x01
    rc::InputsOutputs io; // 0x02
    rc::Imaging imaging; // 0x03
    rc::Media media; // 0x04
    rc::Ptz ptz; // 0x05
    rc::RuleEngine rules; // 0x06
    rc::Metadata metadata; // 0xE0
};
