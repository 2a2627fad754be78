#pragma once
// A camera for the media services' tests: two encoders that take a new
// size from their list (reporting it only after a number of looks), a frame
// rate and a bit rate, and the on-screen text parameters with the commit,
// all counted so that a test can tell what reached the camera.

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/onvif/OnvifCamera.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/host/CameraStub.h"
#include "tests/host/CountedObject.h"

namespace qvhost::test {

struct EncoderState {
    std::vector<qvcip::Resolution> sizes;
    qvcip::Resolution reported; // what getResolutionList gives first
    qvcip::Resolution wanted;
    int looksBeforeReport = 0; // getResolutionList calls before a new size shows
    int result = qvcip::NoError; // what the set calls answer
    float fps = 25.0f;
    int kbps = 900;
    std::atomic<int> sets { 0 };
    std::atomic<int> inFlight { 0 };
    std::atomic<int> mostInFlight { 0 };
};

class MediaEncoderFake : public CountedObject<qvcip::CameraMediaEncoder2> {
public:
    explicit MediaEncoderFake(EncoderState& state)
        : s_(state)
    {
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id, { qvcip::IID_CameraMediaEncoder, qvcip::IID_CameraMediaEncoder2, qvpl::IID_PluginInterface });
    }
    int getMediaUrl(char*) const override { return qvcip::NotImplemented; }
    int getResolutionList(qvcip::ResolutionInfo* list, int* count) const override
    {
        std::lock_guard lock(mutex_);
        if (s_.looksBeforeReport > 0 && --s_.looksBeforeReport == 0)
            s_.reported = s_.wanted;
        list[0] = { s_.reported.width, s_.reported.height, 30.0f };
        *count = 1;
        return qvcip::NoError;
    }
    int getMaxBitrate(int* kbps) const override
    {
        *kbps = 12000;
        return qvcip::NoError;
    }
    int setResolution(const qvcip::Resolution& size) override
    {
        const Busy busy(s_);
        std::lock_guard lock(mutex_);
        if (s_.result != qvcip::NoError)
            return s_.result;
        s_.wanted = size;
        if (s_.looksBeforeReport == 0)
            s_.reported = size;
        return qvcip::NoError;
    }
    int setFps(const float& fps, float* selected) override
    {
        const Busy busy(s_);
        if (s_.result != qvcip::NoError)
            return s_.result;
        s_.fps = fps;
        *selected = fps;
        return qvcip::NoError;
    }
    int setBitrate(int kbps, int* selected) override
    {
        const Busy busy(s_);
        if (s_.result != qvcip::NoError)
            return s_.result;
        s_.kbps = kbps;
        *selected = kbps;
        return qvcip::NoError;
    }
    qvcip::StreamReader* getLiveStreamReader() override { return nullptr; }
    int getAudioFormat(qvcip::AudioFormat*) const override { return qvcip::NotImplemented; }

private:
    // Counts the calls in progress at once; each lasts a moment so that
    // overlapping ones would be seen.
    struct Busy {
        explicit Busy(EncoderState& s)
            : s_(s)
        {
            ++s_.sets;
            const int now = ++s_.inFlight;
            for (int most = s_.mostInFlight; now > most && !s_.mostInFlight.compare_exchange_weak(most, now);)
                ;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ~Busy() { --s_.inFlight; }
        EncoderState& s_;
    };

    EncoderState& s_;
    static inline std::mutex mutex_;
};

class MediaCamera : public CountedObject<CameraStub> {
public:
    MediaCamera()
    {
        encoders[0].sizes = { { 1280, 720 }, { 640, 360 } };
        encoders[0].reported = { 1280, 720 };
        encoders[1].sizes = { { 640, 360 } };
        encoders[1].reported = { 640, 360 };
        params = { { "osdDatePos", "1 Left-Top" }, { "osdDateFmt", "0 D/M/Y" }, { "osdTimePos", "0 None" },
            { "osdTimeFmt", "1 24H" }, { "osdTextPos", "3 Left-Down" }, { "osdText", "Camera 466" } };
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return answer(id,
            { qvcip::IID_BaseCameraManager, qvcip::IID_BaseCameraManager2, qvcip::IID_BaseCameraManager3,
                qvpl::IID_PluginInterface });
    }
    int getEncoder(int index, qvcip::CameraMediaEncoder** encoder) override
    {
        if (index < 0 || index > 1)
            return qvcip::BadEncoderNumber;
        *encoder = new MediaEncoderFake(encoders[index]);
        return qvcip::NoError;
    }
    const char* getParametersDescriptionXML() const override { return "<plugin><parameters/></plugin>"; }
    int getParamValue(const char* id, char* value, int* size) const override
    {
        std::lock_guard lock(paramMutex_);
        const auto found = params.find(id);
        if (found == params.end())
            return qvcip::UnknownParam;
        const int room = *size;
        *size = static_cast<int>(found->second.size());
        if (room < *size + 1)
            return qvcip::BufferTooSmall;
        std::memcpy(value, found->second.c_str(), found->second.size() + 1);
        return qvcip::NoError;
    }
    int setParamValue(const char* id, const char* value) override
    {
        std::lock_guard lock(paramMutex_);
        if (std::string(id).empty()) {
            commits += std::string(value) == "}";
            return qvcip::NoError;
        }
        if (!params.count(id))
            return qvcip::ParamReadOnly;
        params[id] = value;
        written.push_back(id);
        return qvcip::NoError;
    }

    // The camera as the services see it, with its encoders as they report.
    OnvifCamera description(const std::string& id = "466")
    {
        OnvifCamera c;
        c.id = id;
        c.endpoint = "bd66059c-3b7a-423c-9694-86451f42cade";
        c.object = this;
        c.parameters = this;
        for (int n = 0; n < 2; ++n) {
            OnvifCamera::Profile p;
            p.encoder = n;
            p.width = encoders[n].reported.width;
            p.height = encoders[n].reported.height;
            p.frameRate = 25.0f;
            p.bitrateKbps = n == 0 ? 900 : 100;
            p.streamUri = "rtsp://127.0.0.1:8554/" + id + "/" + std::to_string(n);
            for (const qvcip::Resolution& size : encoders[n].sizes)
                p.resolutions.push_back({ size.width, size.height });
            p.maxFrameRate = 30.0f;
            p.maxBitrateKbps = 12000;
            p.h264Profile = "High";
            p.level = "3.1";
            p.gopLength = 10;
            c.profiles.push_back(p);
        }
        return c;
    }

    EncoderState encoders[2];
    std::map<std::string, std::string> params;
    std::vector<std::string> written;
    int commits = 0;

private:
    mutable std::mutex paramMutex_;
};

} // namespace qvhost::test
