/*
 * Converts unsigned numbers to and from decimal text.
 */
#include "receiver/NumberText.h"

#include <sstream>

namespace ite {

std::string num2str(unsigned int value)
{
    return std::to_string(value);
}

unsigned int str2num(std::string& text)
{
    std::istringstream in(text);
    unsigned int value = 0;
    // Extraction also fails on a number too large for unsigned int.
    if (!(in >> value))
        return 0;
    return value;
}

} // namespace ite
