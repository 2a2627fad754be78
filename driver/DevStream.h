#pragma once
// Capture running on a chip: created only once DTV_StartCapture succeeded,
// and destroying it stops capture on the owner's handle.

namespace ite {

class It930x;

class DevStream {
public:
    // Starts capture; throws DtvException "DTV_StartCapture" with the result.
    explicit DevStream(It930x& owner);
    ~DevStream();

    DevStream(const DevStream&) = delete;
    DevStream& operator=(const DevStream&) = delete;

private:
    It930x* owner_;
};

} // namespace ite
