#pragma once
// A JPEG picture of one H.264 keyframe (an access unit with its parameter
// sets), decoded and encoded with libavcodec.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class KeyframePicture {
public:
    // The JPEG bytes, or nothing with *error saying which step failed.
    static std::optional<std::vector<uint8_t>> jpeg(
        const uint8_t* data, std::size_t size, std::string* error = nullptr);
};

} // namespace qvhost
