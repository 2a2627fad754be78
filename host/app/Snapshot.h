#pragma once
// A PNG picture of a recording's first decodable frame, made by ffmpeg when
// it is installed.

#include <optional>
#include <string>

namespace qvhost {

class Snapshot {
public:
    // ffmpeg's path when it is on PATH.
    static std::optional<std::string> findFfmpeg();
    // Runs ffmpeg (no shell: the paths go to it as they are); true when it
    // wrote the picture.
    static bool make(const std::string& ffmpeg, const std::string& recording, const std::string& picture);
};

} // namespace qvhost
