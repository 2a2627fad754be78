#pragma once
// Cuts an MP4 byte stream, as a muxer hands it out in buffers of any size,
// into its top-level boxes (size, type, body), so that a fragment can be
// sent whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvhost {

class BoxSplitter {
public:
    struct Box {
        std::string type; // four characters
        std::vector<uint8_t> bytes; // the whole box, header included
    };

    // Appends data and moves every box now complete to out, in order. False
    // when a box header is malformed (a size smaller than its header, or
    // "to the end of the file", which a stream has not): the rest is dropped.
    bool feed(const uint8_t* data, std::size_t size, std::vector<Box>& out);

private:
    std::vector<uint8_t> pending_;
};

} // namespace qvhost
