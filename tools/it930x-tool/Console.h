#pragma once
// Where the tool writes: results to one stream, progress and errors to
// another. The standard console can move the library's own diagnostic lines
// off standard output, so that JSON there stays parseable.

#include <cstdio>

namespace ite::tool {

class Console {
public:
    // Results, messages, and whether progress lines are shown.
    Console(std::FILE* out, std::FILE* err, bool progress)
        : out_(out)
        , err_(err)
        , progress_(progress)
    {
    }
    // Standard output and error; progress only when standard error is a
    // terminal.
    static Console standard();
    ~Console();

    Console(Console&& other) noexcept;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    std::FILE* out() const { return out_; }
    std::FILE* err() const { return err_; }
    bool progress() const { return progress_; }

    // From here on results go to the original standard output alone, and
    // whatever else the process prints there lands on standard error. Only
    // the standard console does this; one on other streams is left alone.
    void divertDiagnostics();

private:
    std::FILE* out_;
    std::FILE* err_;
    bool progress_;
    bool standard_ = false;
    // The duplicate of standard output that out_ writes to once diverted.
    std::FILE* diverted_ = nullptr;
};

} // namespace ite::tool
