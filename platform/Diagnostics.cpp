#include "platform/Diagnostics.h"

#include <cstdio>
#include <iostream>

namespace ite {

void Diagnostics::print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vprint(format, arguments);
    va_end(arguments);
}

void Diagnostics::vprint(const char* format, va_list arguments)
{
    std::vprintf(format, arguments);
}

void Diagnostics::rez(Level level, std::string_view text)
{
    const char* name = level == Level::Info ? "INFO" : level == Level::Warning ? "WARNING" : "ERROR";
    std::cout << "REZ930_" << name << ": " << text << std::endl;
}

} // namespace ite
