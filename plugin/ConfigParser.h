#pragma once
// Reader of the "key=value" configuration file into ite::settings.

#include <cstddef>
#include <string>
#include <string_view>

#include "rc/RcCredentials.h"

namespace ite::aux {

class ConfigParser {
public:
    static const std::string kMinStrengthKey;
    static const std::string kMaxFramesPerSecKey;
    static const std::string kIdentityHoldMsKey;
    // The return-channel credentials (ite::rcCredentials); at most 20 bytes.
    static const std::string kRcUserNameKey;
    static const std::string kRcPasswordKey;
    // Longer lines are skipped; a value that fails to parse is shown cut to
    // kMaxEchoedValue bytes.
    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr std::size_t kMaxEchoedValue = 64;

    // Never throws for a missing file or bad lines; see hasFile() and
    // parseCount() for the outcome.
    explicit ConfigParser(const std::string& path);

    int parseCount() const { return parseCount_; }
    bool hasFile() const { return hasFile_; }
    // The file set the return-channel password.
    bool setPassword() const { return setPassword_; }

    // Base-10 conversion with the rules of strtol; on success stores the value
    // and counts it, otherwise prints the error line and changes nothing.
    void parseIntVal(const std::string& text, int* out);

private:
    void readLines(int fd);
    void parseLine(const std::string& line);
    bool parseCredential(const std::string& name, std::string value, bool (RcCredentials::*set)(std::string_view));

    int parseCount_ = 0;
    bool hasFile_ = false;
    bool setPassword_ = false;
};

} // namespace ite::aux
