#pragma once
// What a capturing receiver delivers through read: a transport stream as a
// byte stream. Sources are asked by one reader at a time.

#include <cstddef>
#include <cstdint>

namespace ite::sim {

class StreamSource {
public:
    virtual ~StreamSource();
    // Up to count bytes of the stream; 0 once it has ended.
    virtual std::size_t read(uint8_t* buffer, std::size_t count) = 0;
};

} // namespace ite::sim
