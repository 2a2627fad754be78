#include "tools/it930x-tool/Console.h"

#include <unistd.h>

namespace ite::tool {

Console Console::standard()
{
    Console console(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    console.standard_ = true;
    return console;
}

Console::Console(Console&& other) noexcept
    : out_(other.out_)
    , err_(other.err_)
    , progress_(other.progress_)
    , standard_(other.standard_)
    , diverted_(other.diverted_)
{
    other.diverted_ = nullptr;
}

Console::~Console()
{
    if (diverted_)
        std::fclose(diverted_);
}

void Console::divertDiagnostics()
{
    if (!standard_ || diverted_)
        return;
    std::fflush(stdout);
    const int results = ::dup(STDOUT_FILENO);
    if (results < 0)
        return;
    diverted_ = ::fdopen(results, "w");
    if (!diverted_) {
        ::close(results);
        return;
    }
    // The device and return-channel layers print with printf: their lines
    // now go where the progress goes.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    out_ = diverted_;
}

} // namespace ite::tool
