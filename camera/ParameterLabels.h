#pragma once
// The fixed labels of the enumerated advanced parameters, by value: each
// starts with its own value and a space, so a host may send a whole label
// back where a number is expected.

#include <array>
#include <string_view>

namespace ite::labels {

// The carrier of each channel of the table in MHz, with its 6 MHz width.
// clang-format off
inline constexpr std::array<std::string_view, 16> kChannel{
    "0 (177/6 MHz)",  "1 (189/6 MHz)",  "2 (201/6 MHz)",  "3 (213/6 MHz)",
    "4 (225/6 MHz)",  "5 (237/6 MHz)",  "6 (249/6 MHz)",  "7 (261/6 MHz)",
    "8 (273/6 MHz)",  "9 (363/6 MHz)",  "10 (375/6 MHz)", "11 (387/6 MHz)",
    "12 (399/6 MHz)", "13 (411/6 MHz)", "14 (423/6 MHz)", "15 (473/6 MHz)",
};
// clang-format on

// Position values of an on-screen display item: 0 when it is off, else its
// position field + 1.
inline constexpr std::array<std::string_view, 7> kPosition {
    "0 None",
    "1 Left-Top",
    "2 Left-Center",
    "3 Left-Down",
    "4 Right-Top",
    "5 Right-Center",
    "6 Right-Down",
};

inline constexpr std::array<std::string_view, 3> kDateFormat { "0 D/M/Y", "1 M/D/Y", "2 Y/M/D" };

inline constexpr std::array<std::string_view, 2> kTimeFormat { "0 AM/PM", "1 24H" };

} // namespace ite::labels
