#pragma once
// One progress line on the console's error stream, rewritten in place while
// a long step runs; nothing at all when that stream is no terminal.

#include <string>

namespace ite::tool {

class Console;

class Progress {
public:
    explicit Progress(const Console& console);
    // Clears a line still shown.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void show(const std::string& text);
    void clear();

private:
    const Console& console_;
    bool shown_ = false;
};

} // namespace ite::tool
