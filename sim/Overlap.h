#pragma once
// What a receiver hears where two transmitters share its channel.

namespace ite::sim {

enum class Overlap {
    // Both streams merged packet by packet, both RC ids heard; the signal
    // measured is the stronger one's.
    Mixed,
    // Only the stronger transmitter (on equal strength, the lower id).
    Strongest,
};

} // namespace ite::sim
