#pragma once
// What an emulated transmitter holds before anyone changes it: an H.264
// camera transmitter with one sensor, two video source configurations
// (1280x720 and 640x360) and two encoders on them (4000 and 1000 kbit/s, 30
// frames a second), covering the whole channel table, with every optional
// tail of its replies switched on.

#include <cstdint>

#include "rc/TxRC.h"

namespace ite::sim {

TxRC cameraDefaults(uint16_t transmitterId);

} // namespace ite::sim
