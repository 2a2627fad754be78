#pragma once
// `list`: every receiver node with its driver, API and firmware versions,
// company and model, or why it could not be opened.

namespace ite::tool {

class Console;
enum class ExitCode : int;

class ListCommand {
public:
    struct Options {
        bool json = false;
    };

    static ExitCode run(const Options& options, Console& console);
};

} // namespace ite::tool
