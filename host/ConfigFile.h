#pragma once
// A TOML file that sets the options of a command: each key is the long name
// of one of the command's options ("rtsp", "frame-log"), its value of the
// option's type. It knows no option by name, so an option added to the
// command is configurable at once. The command line wins over the file.

#include <string>

namespace CLI {
class App;
}

namespace qvhost {

class ConfigFile {
public:
    // Gives every option of command that the command line left unset the
    // file's value. Every key is checked, set or not; on the first unknown
    // key, wrong type or refused value, false with error naming the file,
    // the line and the key.
    static bool apply(CLI::App& command, const std::string& path, std::string& error);
};

} // namespace qvhost
