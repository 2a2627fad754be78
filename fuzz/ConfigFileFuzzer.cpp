// Arbitrary bytes as the configuration file: whatever it holds, the parser
// reads it to its end, keeps or replaces each setting, and never reads past
// a line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "plugin/ConfigParser.h"
#include "receiver/Settings.h"

namespace {

std::string path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = "/tmp/it930x-fuzz-config-" + std::to_string(::getpid()) + ".conf";
    // The parser's lines are exercised, not read.
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ite::settings = ite::Settings {};
    const ite::aux::ConfigParser parser(path);
    if (!parser.hasFile() || parser.parseCount() < 0)
        std::abort();
    std::remove(path.c_str());
    return 0;
}
