#pragma once
// The error object of the chip wrapper: a constant message naming the failed
// step, a code (the driver's result, or the receiver id for a failed open)
// and the errno of the system call that failed (0 when none did).

#include <exception>

namespace ite {

class DtvException : public std::exception {
public:
    DtvException(const char* message, int code, int error = 0) noexcept
        : message_(message)
        , code_(code)
        , error_(error)
    {
    }
    ~DtvException() override;

    const char* what() const noexcept override;
    int code() const noexcept { return code_; }
    int error() const noexcept { return error_; }

private:
    const char* message_;
    int code_;
    int error_;
};

} // namespace ite
