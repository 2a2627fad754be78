#pragma once
// A TOML file that sets the options of a command: each key is the long name
// of one of the command's options ("rtsp", "frame-log"), its value of the
// option's type. It knows no option by name, so an option added to the
// command is configurable at once. The command line wins over the file.

#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qvhost {

class ConfigFile {
public:
    struct Outcome {
        // Each unknown key, wrong type or refused value, in the file's
        // order: "FILE:LINE: key ..." (or "FILE: reason" for a file that
        // cannot be read).
        std::vector<std::string> errors;
        // Where each option the file set is, "FILE:LINE", by long name.
        std::map<std::string, std::string> places;
    };

    // Gives every option of command that the command line left unset the
    // file's value. Every key is checked, set or not.
    static Outcome read(CLI::App& command, const std::string& path);
    // read(), false with the first error.
    static bool apply(CLI::App& command, const std::string& path, std::string& error);
};

} // namespace qvhost
