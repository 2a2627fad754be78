#pragma once
// The one rule for a text a transmitter shows on screen, in every front
// end (the console, qvhost params, it930x-tool): valid UTF-8, no control
// characters (C0, DEL, C1) and none of the characters that reorder the
// text around them (embeddings, overrides, isolates), and at most the
// length the parameter takes.

#include <cstddef>
#include <string>
#include <string_view>

namespace qvhost {

class DisplayText {
public:
    // The longest text, in bytes.
    static constexpr std::size_t kMaxBytes = 255;

    // Why the text cannot be shown ("the value ..."), or empty when it can.
    static std::string problem(std::string_view text);
};

} // namespace qvhost
