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
#include "tests/support/RcCommandBytes.h"

namespace ite::test {

// A complete reply to `code` around `body`: length, code, return code 0, the
// two strings, the body and the checksum, all computed here.
inline Bytes replyOf(
    std::uint16_t code, const Bytes& body, const std::string& userName = "", const std::string& password = "")
{
    return command(code, 0, Bytes(userName.begin(), userName.end()), Bytes(password.begin(), password.end()), body);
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
