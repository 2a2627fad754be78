#pragma once
// The account an emulated transmitter accepts on its return channel: a user
// name and a password, each compared with what a request carries as exactly
// 20 bytes, zero-padded.

#include <cstdint>
#include <span>
#include <string>

namespace ite::sim {

struct RcAccount {
    static constexpr std::size_t kWireLength = 20;

    std::string userName = "userName";
    std::string password = "qetvbmzx";

    // True when both strings of a request are this account's, padded to the
    // wire length. Longer texts never match.
    bool accepts(std::span<const uint8_t> requestUser, std::span<const uint8_t> requestPassword) const
    {
        return matches(userName, requestUser) && matches(password, requestPassword);
    }

private:
    static bool matches(const std::string& text, std::span<const uint8_t> wire)
    {
        if (text.size() > kWireLength || wire.size() != kWireLength)
            return false;
        for (std::size_t i = 0; i < kWireLength; ++i) {
            const uint8_t expected = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
            if (wire[i] != expected)
                return false;
        }
        return true;
    }
};

} // namespace ite::sim
