#pragma once
// The credentials written into every request this system sends. They are
// settings (keys of the configuration file), never printed; each goes on the
// wire as exactly 20 bytes, zero-padded.

#include <array>
#include <string_view>

namespace ite {

class RcCredentials {
public:
    static constexpr std::size_t kWireLength = 20;
    using Field = std::array<unsigned char, kWireLength>;

    RcCredentials();

    // False, leaving the value unchanged, when the text is longer than the
    // wire field.
    bool setUserName(std::string_view text) { return assign(userName_, text); }
    bool setPassword(std::string_view text) { return assign(password_, text); }

    const Field& userName() const { return userName_; }
    const Field& password() const { return password_; }

private:
    static bool assign(Field& field, std::string_view text);

    Field userName_ {};
    Field password_ {};
};

// Written once while the discovery manager reads the configuration file,
// read-only afterwards.
extern RcCredentials rcCredentials;

} // namespace ite
