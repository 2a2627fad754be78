#pragma once
// The frames one PID of the looped fixture stream carries, in the order a
// transmitter sends them, as hashes of their bytes: the soak places every
// frame it is handed in this loop and so counts the frames that never came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soak {

class FixtureFrames {
public:
    // From <base>.<pid>.frames ("<pts> <size>" a line) and <base>.<pid>.es
    // (the frames' bytes one after the other), as the fixture script writes
    // them; nothing (and *error) when they do not agree.
    static std::optional<FixtureFrames> load(const std::string& base, uint16_t pid, std::string* error);

    static uint64_t hash(const uint8_t* data, std::size_t size);

    std::size_t size() const { return hashes_.size(); }
    // Frames a second on the air.
    double rate() const { return rate_; }
    // The first position whose frame has this hash, searching from
    // position `from` around the loop; nothing when no frame has it.
    std::optional<std::size_t> find(uint64_t hash, std::size_t from) const;

private:
    std::vector<uint64_t> hashes_;
    double rate_ = 0;
};

} // namespace soak
