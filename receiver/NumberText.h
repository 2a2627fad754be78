#pragma once
// Decimal text conversions used by the camera identity (transmitter ids in
// the host's camera record).

#include <string>

namespace ite {

// The value in decimal: no sign, leading zeros, blanks or separators.
std::string num2str(unsigned int value);

// The unsigned decimal number at the start of the text, after white space;
// 0 when none can be read.
unsigned int str2num(std::string& text);

} // namespace ite
