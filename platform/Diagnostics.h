#pragma once
// The plug-in's two channels of diagnostics on the host's standard output,
// each behind one function: the device, search and return-channel lines as
// printf formats them, and the "REZ930_<LEVEL>: " lines, each flushed at
// once. No logging framework: the host reads these texts as they are.

#include <cstdarg>
#include <string_view>

namespace ite {

class Diagnostics {
public:
    enum class Level { Info, Warning, Error };

    // Formats as printf does, to the standard output.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The same with the arguments of a variadic caller.
    static void vprint(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

    // "REZ930_INFO: ", "REZ930_WARNING: " or "REZ930_ERROR: ", then text,
    // as one line, flushed.
    static void rez(Level level, std::string_view text);
};

} // namespace ite
