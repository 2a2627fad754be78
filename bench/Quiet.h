#pragma once
// Standard output and error go to /dev/null while a Quiet lives: the
// plug-in's diagnostic lines of every iteration would bury the figures.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

class Quiet {
public:
    Quiet()
    {
        std::fflush(nullptr);
        out_ = ::dup(STDOUT_FILENO);
        err_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~Quiet()
    {
        std::fflush(nullptr);
        ::dup2(out_, STDOUT_FILENO);
        ::dup2(err_, STDERR_FILENO);
        ::close(out_);
        ::close(err_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int out_;
    int err_;
};

} // namespace bench
