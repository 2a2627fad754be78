#pragma once
// The program --on-event names, with the arguments --on-event-arg gives it:
// an argument vector as written, never split or expanded by a shell.

#include <string>
#include <vector>

namespace qvhost {

class EventCommand {
public:
    // program: a path (with a slash) or a name looked up in PATH.
    EventCommand(std::string program, std::vector<std::string> arguments);

    // The program's executable file, or an empty text with the reason in
    // error: a path that is no executable regular file, a name PATH does not
    // hold.
    static std::string resolve(const std::string& program, const char* path, std::string& error);

    const std::string& program() const { return program_; }
    // argv[0] (the program as given) and the arguments.
    const std::vector<std::string>& argv() const { return argv_; }

private:
    std::string program_;
    std::vector<std::string> argv_;
};

} // namespace qvhost
