#pragma once
// Reader of the "key=value" configuration file into ite::settings.

#include <string>

namespace ite::aux {

class ConfigParser {
public:
    static const std::string kMinStrengthKey;
    static const std::string kMaxFramesPerSecKey;

    // Never throws for a missing file or bad lines; see hasFile() and
    // parseCount() for the outcome.
    explicit ConfigParser(const std::string& path);

    int parseCount() const { return parseCount_; }
    bool hasFile() const { return hasFile_; }

    // Base-10 conversion with the rules of strtol; on success stores the value
    // and counts it, otherwise prints the error line and changes nothing.
    void parseIntVal(const std::string& text, int* out);

private:
    void parseLine(const std::string& line);

    int parseCount_ = 0;
    bool hasFile_ = false;
};

} // namespace ite::aux
