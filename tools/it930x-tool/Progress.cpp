#include "tools/it930x-tool/Progress.h"

#include <cstdio>

#include "tools/it930x-tool/Console.h"

namespace ite::tool {

namespace {

// Carriage return, the text, then erase to the end of the line.
constexpr const char* kRewrite = "\r%s\033[K";

} // namespace

Progress::Progress(const Console& console)
    : console_(console)
{
}

Progress::~Progress()
{
    clear();
}

void Progress::show(const std::string& text)
{
    if (!console_.progress())
        return;
    std::fprintf(console_.err(), kRewrite, text.c_str());
    std::fflush(console_.err());
    shown_ = true;
}

void Progress::clear()
{
    if (!shown_)
        return;
    std::fprintf(console_.err(), kRewrite, "");
    std::fflush(console_.err());
    shown_ = false;
}

} // namespace ite::tool
