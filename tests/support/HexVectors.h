#pragma once
// Named byte vectors from a committed text file:
//   name: 23 00 01 0d 00*12    (hex bytes; XX*N repeats a byte N times)
// Blank lines and lines starting with '#' are ignored; a name may continue on
// following lines that start with whitespace.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ite::test {

using Bytes = std::vector<std::uint8_t>;

inline std::map<std::string, Bytes> loadHexVectors(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::map<std::string, Bytes> vectors;
    Bytes* current = nullptr;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string bytes = line;
        if (line[0] != ' ' && line[0] != '\t') {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                throw std::runtime_error("no name in line: " + line);
            current = &vectors[line.substr(0, colon)];
            bytes = line.substr(colon + 1);
        }
        if (current == nullptr)
            throw std::runtime_error("bytes before a name: " + line);
        std::istringstream words(bytes);
        std::string word;
        while (words >> word) {
            const auto star = word.find('*');
            const auto value = static_cast<std::uint8_t>(std::stoul(word.substr(0, star), nullptr, 16));
            const unsigned long repeat = star == std::string::npos ? 1 : std::stoul(word.substr(star + 1));
            current->insert(current->end(), repeat, value);
        }
    }
    return vectors;
}

} // namespace ite::test
