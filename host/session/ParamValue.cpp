#include "host/session/ParamValue.h"

#include <vector>

#include "sdk/ResultCodes.h"

namespace qvhost {

std::optional<std::string> readParam(const qvcip::BaseCameraManager3& camera, const char* id, int* result)
{
    std::vector<char> buffer(256);
    // Twice at most: the first answer of -23 names the length needed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int size = static_cast<int>(buffer.size());
        const int code = camera.getParamValue(id, buffer.data(), &size);
        if (result)
            *result = code;
        if (code == qvcip::NoError && size >= 0 && static_cast<std::size_t>(size) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(size));
        if (code != qvcip::BufferTooSmall || size < 0 || size > (1 << 20))
            return std::nullopt;
        buffer.assign(static_cast<std::size_t>(size) + 1, 0);
    }
    return std::nullopt;
}

} // namespace qvhost
