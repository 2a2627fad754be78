#pragma once
// Feeding replies to the parser in tests: whole commands made around a body,
// and parses with their standard output captured or thrown away.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "rc/ReplyParser.h"
#include "rc/TxDevice.h"
#include "tests/support/HexVectors.h"

namespace ite::test {

// A complete reply to `code` around `body`: length, code, return code 0, the
// two strings, the body and the checksum, all computed here.
inline Bytes replyOf(
    std::uint16_t code, const Bytes& body, const std::string& userName = "", const std::string& password = "")
{
    Bytes c { 0, 0, 0, 0, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0 };
    for (const std::string* s : { &userName, &password }) {
        const auto n = static_cast<std::uint32_t>(s->size());
        c.insert(c.end(),
            { static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n) });
        c.insert(c.end(), s->begin(), s->end());
    }
    c.insert(c.end(), body.begin(), body.end());
    const auto l = static_cast<std::uint32_t>(c.size());
    c[0] = static_cast<std::uint8_t>(l >> 24), c[1] = static_cast<std::uint8_t>(l >> 16);
    c[2] = static_cast<std::uint8_t>(l >> 8), c[3] = static_cast<std::uint8_t>(l);
    unsigned sum = 0;
    for (std::uint8_t b : c)
        sum += b;
    c.push_back(static_cast<std::uint8_t>(sum));
    return c;
}

inline std::uint16_t codeOf(const Bytes& command)
{
    return command.size() < 6 ? 0 : static_cast<std::uint16_t>(command[4] << 8 | command[5]);
}

struct ParseOutcome {
    std::uint32_t result;
    std::string output;
};

// Parses a whole command under its own code; returns what was printed.
inline ParseOutcome parseCaptured(TxDevice& device, const Bytes& command)
{
    testing::internal::CaptureStdout();
    const std::uint32_t result
        = parseRC(&device, codeOf(command), command.data(), static_cast<unsigned>(command.size()));
    return { result, testing::internal::GetCapturedStdout() };
}

// Standard output goes to /dev/null while it lives: for loops that parse
// thousands of replies and look only at the results.
class StdoutSilenced {
public:
    StdoutSilenced()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutSilenced()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutSilenced(const StdoutSilenced&) = delete;
    StdoutSilenced& operator=(const StdoutSilenced&) = delete;

private:
    int saved_;
};

} // namespace ite::test
