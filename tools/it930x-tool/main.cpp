// it930x-tool: receivers, channels, signal, recordings and transmitter
// settings in the field, without a host. See `it930x-tool --help`.

#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ToolCommandLine.h"

int main(int argc, char** argv)
{
    ite::tool::Console console = ite::tool::Console::standard();
    return ite::tool::ToolCommandLine::run(argc, argv, console);
}
