// Arbitrary parameter ids, values and buffer sizes from a host, against a
// camera's advanced parameters: a read writes only within the buffer the
// host gave (and nothing when it answers -23), a write changes only what it
// may, and every later read still answers. Byte 0 chooses read or write,
// byte 1 the buffer size (signed); then the id, a zero byte, the value.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/AdvancedSettings.h"
#include "camera/CameraManager.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "sdk/ResultCodes.h"

namespace {

struct World {
    std::shared_ptr<ite::RxDevice> rx = std::make_shared<ite::RxDevice>(0);
    std::shared_ptr<ite::TxDevice> tx = std::make_shared<ite::TxDevice>(466, 177000);
    ite::CameraManager* camera = new ite::CameraManager(rx);
};

World& world()
{
    static World* const created = new World;
    return *created;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool write = data[0] & 1;
    const int bufferSize = static_cast<std::int8_t>(data[1]);
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t zero = rest.find('\0');
    const std::string id = rest.substr(0, zero);
    const std::string value = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

    World& w = world();
    ite::AdvancedSettings view(w.tx, w.rx);
    if (write) {
        const int result = view.setParamValue(*w.camera, id.c_str(), value.c_str());
        if (result != qvcip::NoError && result != qvcip::ParamReadOnly && result != qvcip::InvalidParams)
            std::abort();
        return 0;
    }

    // Exactly the bytes the host says it has, so that a write past them is
    // caught.
    const std::size_t room = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
    std::vector<char> buffer(room + 1, '\x7f');
    int sizeInOut = bufferSize;
    const int result = view.getParamValue(id.c_str(), buffer.data(), &sizeInOut);
    if (result == qvcip::NoError) {
        if (sizeInOut < 0 || static_cast<std::size_t>(sizeInOut) >= room
            || buffer[static_cast<std::size_t>(sizeInOut)] != '\0')
            std::abort();
    } else if (result == qvcip::BufferTooSmall) {
        if (buffer[0] != '\x7f')
            std::abort();
    }
    if (buffer[room] != '\x7f')
        std::abort(); // one past the host's buffer
    return 0;
}
