#pragma once
// The committed byte vectors of the return channel, loaded once.

#include <map>
#include <string>

#include "tests/support/HexVectors.h"

namespace ite::test {

inline const Bytes& rcVector(const std::string& name)
{
    static const std::map<std::string, Bytes> vectors = loadHexVectors(IT930X_TEST_DATA_DIR "/rc/vectors.txt");
    return vectors.at(name);
}

} // namespace ite::test
