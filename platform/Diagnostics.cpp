#include "platform/Diagnostics.h"

#include <cstdio>
#include <string>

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
    // One write of the whole line: pieces written one by one let another
    // thread's line in between them.
    std::string line = std::string("REZ930_") + name + ": ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace ite
