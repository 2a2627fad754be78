// A plug-in library with one made-up camera whose readers behave as a test
// needs: each encoder's first reader never has a frame, later ones deliver
// small numbered frames, every fifth marked as following dropped ones. At
// the end it tells how many of its objects the host left alive.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "sdk/BaseCameraManager.h"
#include "sdk/CameraDiscoveryManager.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/host/CameraStub.h"
#include "tests/host/CountedObject.h"

// Its cameras are emulated: the host looks for no receiver nodes.
namespace ite::sim {
struct Emulator {
    static Emulator& instance();
};
// Defined outside the struct and outside the unnamed namespace, so the library exports the symbol
// although nothing here calls it. An unused inline definition might not be emitted at all.
Emulator& Emulator::instance()
{
    static Emulator emulator;
    return emulator;
}
} // namespace ite::sim

namespace {

using qvhost::test::CameraStub;
using qvhost::test::CountedObject;
using qvhost::test::objectsAlive;

// Four fixed bytes, one for the encoder and three for the frame number. QvhostReaderTest.cpp has
// its own constant of this value and reads the same layout, so change both together.
constexpr int kFrameSize = 8;
// Counting starts at 0, so 11 frames carry marks on 0, 5 and 10. The reader test computes the same
// as (11 + 4) / 5 = 3.
constexpr int kDropMarkEvery = 5;

class Packet : public CountedObject<qvcip::MediaDataPacket> {
public:
    // Copies the first three bytes of the number, which on a little-endian machine are the low
    // ones: 300 is stored as 2C 01 00. Numbers repeat after 2^24 frames.
    Packet(int encoder, unsigned number)
        : flags_(number % kDropMarkEvery == 0 ? 0x10 : 0)
    {
        std::memset(bytes_, 0, sizeof bytes_);
        bytes_[2] = 1;
        bytes_[3] = 9;
        bytes_[4] = static_cast<unsigned char>(encoder);
        std::memcpy(bytes_ + 5, &number, 3);
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id, { qvcip::IID_MediaDataPacket, qvpl::IID_PluginInterface });
    }
    uint64_t timestamp() const override { return 0; }
    int type() const override { return 1; }
    // Points into the packet itself, so the bytes are valid only until the packet is destroyed.
    const void* data() const override { return bytes_; }
    unsigned int dataSize() const override { return kFrameSize; }
    unsigned int channelNumber() const override { return 0; }
    int codecType() const override { return 5; }
    unsigned int flags() const override { return flags_; }
    int cSeq() const override { return 0; }

private:
    unsigned char bytes_[kFrameSize];
    unsigned int flags_;
};

// Numbers its frames from 0, so a recording that starts with frame 0 and has no gaps came whole
// from one reader.
class Reader : public CountedObject<qvcip::StreamReader> {
public:
    Reader(int encoder, bool delivers)
        : encoder_(encoder)
        , delivers_(delivers)
    {
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id, { qvcip::IID_StreamReader, qvpl::IID_PluginInterface });
    }
    // On NoError the caller owns the new packet and must release it, or it shows up in the final
    // count. On NoData the pointer is null.
    int getNextData(qvcip::MediaDataPacket** packet) override
    {
        *packet = nullptr;
        // Sets the pace to at most about 50 frames a second, and keeps a reader without frames
        // from making its caller spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The exchange clears the flag, so one interrupt ends one read and the next read works
        // again. No number is used up here, so an interrupt leaves no gap in the numbering.
        if (interrupted_.exchange(false) || !delivers_)
            return qvcip::NoData;
        *packet = new Packet(encoder_, next_++);
        return qvcip::NoError;
    }
    // May be called from another thread while a read sleeps, hence the atomic flag. It does not
    // cut the sleep short: the read returns once its 20 ms are over.
    void interrupt() override { interrupted_.store(true); }

private:
    const int encoder_;
    const bool delivers_;
    unsigned next_ = 0;
    std::atomic<bool> interrupted_ { false };
};

// Only handing out live readers does real work; the other calls answer NotImplemented.
class Encoder : public CountedObject<qvcip::CameraMediaEncoder3> {
public:
    explicit Encoder(int number)
        : number_(number)
    {
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id,
            { qvcip::IID_CameraMediaEncoder, qvcip::IID_CameraMediaEncoder2, qvcip::IID_CameraMediaEncoder3,
                qvpl::IID_PluginInterface });
    }
    int getMediaUrl(char*) const override { return qvcip::NotImplemented; }
    int getResolutionList(qvcip::ResolutionInfo*, int*) const override { return qvcip::NotImplemented; }
    int getMaxBitrate(int*) const override { return qvcip::NotImplemented; }
    int setResolution(const qvcip::Resolution&) override { return qvcip::NotImplemented; }
    int setFps(const float&, float*) override { return qvcip::NotImplemented; }
    int setBitrate(int, int*) override { return qvcip::NotImplemented; }
    // The old count decides: the first call sees 0 and gives a reader that never delivers, the
    // second sees 1 and gives one that does. The count is static because getEncoder makes a new
    // object each time, and a count per object would start again at an idle reader.
    qvcip::StreamReader* getLiveStreamReader() override { return new Reader(number_, readers_[number_]++ > 0); }
    int getAudioFormat(qvcip::AudioFormat*) const override { return qvcip::NotImplemented; }
    int getConfiguredLiveStreamReader(qvcip::LiveStreamConfig*, qvcip::StreamReader**) override
    {
        return qvcip::NotImplemented;
    }
    int getVideoFormat(qvcip::CompressionType*, qvcip::PixelFormat*) const override { return qvcip::NotImplemented; }

private:
    // Also the index into readers_, so it must be 0 or 1; getEncoder lets nothing else through.
    const int number_;
    // Readers handed out per encoder number, over every encoder object.
    static inline std::atomic<int> readers_[2] {};
};

class Camera : public CountedObject<CameraStub> {
public:
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id,
            { qvcip::IID_BaseCameraManager, qvcip::IID_BaseCameraManager2, qvcip::IID_BaseCameraManager3,
                qvpl::IID_PluginInterface });
    }
    // The 2 has to agree with the range check in getEncoder and with the size of readers_.
    int getEncoderCount(int* count) const override
    {
        *count = 2;
        return 0;
    }
    int getEncoder(int index, qvcip::CameraMediaEncoder** encoder) override
    {
        if (index < 0 || index > 1)
            return qvcip::BadEncoderNumber;
        *encoder = new Encoder(index);
        return 0;
    }
    const char* getParametersDescriptionXML() const override { return "<plugin><parameters/></plugin>"; }
    // On entry size holds the room in the buffer, on return the length of the text without its
    // terminator. "0 (177/6 MHz)" has 13 characters and so needs room for 14.
    int getParamValue(const char* id, char* value, int* size) const override
    {
        const std::string name = id;
        const std::string text = name == "rxID" ? "3"
            : name == "channel"                 ? "0 (177/6 MHz)"
            : name == "present"                 ? "true"
            : name == "strength"                ? "77"
            : name == "quality"                 ? "88"
                                                : "";
        // An empty text stands for an unknown id, so no parameter here can have an empty value.
        if (text.empty())
            return qvcip::UnknownParam;
        // The room must be saved first, because the same variable then takes the length. A caller
        // whose buffer was too small can thus read the length it needs.
        const int room = *size;
        *size = static_cast<int>(text.size());
        if (room < *size + 1)
            return qvcip::BufferTooSmall;
        std::memcpy(value, text.c_str(), text.size() + 1);
        return 0;
    }
    int setParamValue(const char*, const char*) override { return qvcip::ParamReadOnly; }
};

// The object the host gets first and the root of all others. Its end is the moment of the count,
// so the host must release it last, after everything it got through it.
class Discovery : public CountedObject<qvcip::CameraDiscoveryManager> {
public:
    ~Discovery() override
    {
        // This object's own hold on the camera goes first; otherwise the camera would be counted
        // as one the host left alive.
        if (camera_)
            camera_->releaseRef();
        // This object itself is still counted.
        std::printf("scripted: objects alive at the end: %d\n", objectsAlive.load() - 1);
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id, { qvcip::IID_CameraDiscoveryManager, qvpl::IID_PluginInterface });
    }
    void getVendorName(char* name) const override { std::strcpy(name, "scripted"); }
    // Writes one record, so the caller's array needs room for at least one, and returns the number
    // of records.
    int findCameras(qvcip::CameraInfo* cameras, const char*) override
    {
        qvcip::CameraInfo& record = cameras[0];
        // Clears the whole record, so the fields not set below do not keep the caller's old bytes.
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        std::strcpy(record.uid, "7");
        std::strcpy(record.auxiliaryData, "3,7,177000");
        return 1;
    }
    int checkHostAddress(qvcip::CameraInfo* cameras, const char*, const char*, const char*) override
    {
        return findCameras(cameras, nullptr);
    }
    int fromMDNSData(const char*, const unsigned char*, int, qvcip::CameraInfo*) override
    {
        return qvcip::NotImplemented;
    }
    int fromUpnpData(const char*, int, qvcip::CameraInfo*) override { return qvcip::NotImplemented; }
    // The info is ignored, as there is one camera, and repeated calls return the same object. Each
    // call adds a reference that the caller must release.
    qvcip::BaseCameraManager* createCameraManager(const qvcip::CameraInfo&) override
    {
        // The camera object lives as long as this one, as a plug-in's does.
        if (!camera_)
            camera_ = new Camera;
        // Without this the caller's release would give up the reference camera_ holds, and the
        // destructor would then release a dead object.
        camera_->addRef();
        return camera_;
    }
    int getReservedModelList(char**, int*) override { return qvcip::NotImplemented; }

private:
    Camera* camera_ = nullptr;
};

} // namespace

// C linkage keeps the name unmangled, so the entry function can be looked up by that name. The
// caller owns the returned object.
extern "C" qvpl::PluginInterface* createQVPluginInstance()
{
    return new Discovery;
}
