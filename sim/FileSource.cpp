#include "sim/FileSource.h"

namespace ite::sim {

FileSource::FileSource(const std::string& path, bool loop)
    : file_(path, std::ios::binary)
    , loop_(loop)
{
}

std::size_t FileSource::read(uint8_t* buffer, std::size_t count)
{
    std::size_t done = 0;
    bool rewound = false;
    while (done < count && file_.is_open()) {
        file_.read(reinterpret_cast<char*>(buffer + done), static_cast<std::streamsize>(count - done));
        const auto n = static_cast<std::size_t>(file_.gcount());
        done += n;
        if (done == count)
            break;
        // At the end: start over once per call at most, so an empty file
        // cannot spin.
        if (!loop_ || (rewound && n == 0))
            break;
        file_.clear();
        file_.seekg(0);
        rewound = true;
    }
    return done;
}

} // namespace ite::sim
