#pragma once
// A stream replayed from a file (a recorded transport stream), once or over
// and over. A file that cannot be opened is an empty stream.

#include <fstream>
#include <string>

#include "sim/StreamSource.h"

namespace ite::sim {

class FileSource final : public StreamSource {
public:
    explicit FileSource(const std::string& path, bool loop = false);

    bool isOpen() const { return file_.is_open(); }
    std::size_t read(uint8_t* buffer, std::size_t count) override;

private:
    std::ifstream file_;
    bool loop_;
};

} // namespace ite::sim
