#pragma once
// The console's per-run secret: embedded in the page it serves and required
// with every request that changes something, so that another site cannot
// make a visitor's browser post to the console.

#include <string>

namespace qvhost {

class RequestToken {
public:
    // A fresh random token (256 bits from the kernel, as hex).
    RequestToken();

    const std::string& text() const { return text_; }
    bool matches(const std::string& candidate) const;

private:
    std::string text_;
};

} // namespace qvhost
