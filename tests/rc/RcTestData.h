#pragma once
// The committed byte vectors and dump texts of the return channel, loaded once.

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/HexVectors.h"

namespace ite::test {

inline const Bytes& rcVector(const std::string& name)
{
    static const std::map<std::string, Bytes> vectors = loadHexVectors(IT930X_TEST_DATA_DIR "/rc/vectors.txt");
    return vectors.at(name);
}

// Complete replies as a transmitter sends them.
inline const Bytes& rcReply(const std::string& name)
{
    static const std::map<std::string, Bytes> replies = loadHexVectors(IT930X_TEST_DATA_DIR "/rc/replies.txt");
    return replies.at(name);
}

// Complete requests as the builder writes them.
inline const Bytes& rcRequest(const std::string& name)
{
    static const std::map<std::string, Bytes> requests = loadHexVectors(IT930X_TEST_DATA_DIR "/rc/requests.txt");
    return requests.at(name);
}

// A committed text, byte for byte (the dump goldens hold tabs).
inline std::string rcText(const std::string& file)
{
    std::ifstream in(IT930X_TEST_DATA_DIR "/rc/" + file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ite::test
