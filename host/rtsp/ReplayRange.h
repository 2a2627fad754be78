#pragma once
// The Range header of a replay's PLAY: "clock=20270103T102000Z-" or
// "clock=20270103T102000.25Z-20270103T102100Z" (UTC, as the camera's
// recordings are timed), or "npt=12.5-" counted from the recording's start
// (what general players send). Every time is checked: none before 1970,
// none more than a year ahead of the host's clock, the end after the start.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvhost {

class ReplayRange {
public:
    // Times further ahead of the host's clock are taken for mistakes.
    static constexpr int64_t kMaxAheadUs = 366ll * 24 * 3600 * 1000000;

    struct Times {
        bool clock = true; // false: npt, offsets from the recording's start
        int64_t startUs = 0; // wall clock, or the offset for npt
        std::optional<int64_t> endUs;
    };

    // Nothing, with why set, for a range this replay cannot take.
    static std::optional<Times> parse(std::string_view header, int64_t nowUs, std::string& why);
    // "20270103T102000.250Z".
    static std::string format(int64_t us);

private:
    static std::optional<int64_t> clockTime(std::string_view text);
    static std::optional<int64_t> nptTime(std::string_view text);
};

} // namespace qvhost
