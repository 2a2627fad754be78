#pragma once
// The error object of the chip wrapper: a constant message naming the failed
// step and a code (the driver's result, or the receiver id for a failed open).

#include <exception>

namespace ite {

class DtvException : public std::exception {
public:
    DtvException(const char* message, int code) noexcept
        : message_(message)
        , code_(code)
    {
    }
    ~DtvException() override;

    const char* what() const noexcept override;
    int code() const noexcept { return code_; }

private:
    const char* message_;
    int code_;
};

} // namespace ite
