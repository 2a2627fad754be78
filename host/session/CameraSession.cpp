#include "host/session/CameraSession.h"

#include "host/base/FileNames.h"
#include "host/base/RecordText.h"
#include "host/record/SegmentFiles.h"
#include "host/session/CameraEncoder.h"
#include "host/session/ParamValue.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

// The receiver id at the start of the location text "rx,tx,kHz".
std::string receiverOfLocation(const qvcip::CameraInfo& record)
{
    const std::string location = recordText(record.auxiliaryData);
    const auto comma = location.find(',');
    return comma == std::string::npos || comma == 0 ? std::string("-") : location.substr(0, comma);
}

} // namespace

CameraSession::CameraSession(qvcip::BaseCameraManager* camera, const qvcip::CameraInfo& record,
    const std::string& outDir, StreamFigures::Clock::time_point runStart, std::vector<FrameSink*> sinks,
    RecordSettings settings)
    : camera_(camera)
    , record_(record)
    , id_(recordText(record.uid))
    , fileID_(safeFileID(id_))
    , outDir_(outDir)
    , runStart_(runStart)
    , sinks_(std::move(sinks))
    , settings_(settings)
{
    camera3_ = static_cast<qvcip::BaseCameraManager3*>(camera_->queryInterface(qvcip::IID_BaseCameraManager3));
    signal_.receiver = receiverOfLocation(record_);
}

CameraSession::~CameraSession()
{
    stopStreams();
    for (auto& stream : streams_)
        stream.reset();
    if (camera3_)
        camera3_->releaseRef();
    camera_->releaseRef();
}

void CameraSession::startStreams()
{
    for (int n = 0; n < kEncoders; ++n) {
        if (streams_[n])
            continue;
        qvcip::CameraMediaEncoder2* encoder2 = cameraEncoder(*camera_, n);
        if (!encoder2)
            continue;
        const std::string label = "camera " + id_ + " encoder " + std::to_string(n);
        std::string raw;
        std::unique_ptr<SegmentRecorder> segments;
        if (settings_.mode == RecordSettings::Mode::H264)
            raw = freshStreamFile(outDir_, fileID_, n, ".h264");
        else if (settings_.mode == RecordSettings::Mode::Mp4) {
            SegmentRecorder::Options options { SegmentFiles::folder(outDir_, fileID_, n), label, settings_.segment,
                settings_.retention };
            options.onPause = settings_.onPause;
            options.camera = id_;
            options.encoder = n;
            options.history = settings_.history;
            segments = std::make_unique<SegmentRecorder>(std::move(options));
        }
        streams_[n] = std::make_unique<EncoderStream>(
            encoder2, id_, n, label, raw, runStart_, sinks_, std::move(segments), settings_.onPause);
        streams_[n]->start();
    }
}

void CameraSession::stopStreams()
{
    for (auto& stream : streams_)
        if (stream)
            stream->stop();
}

bool CameraSession::wantsCamera() const
{
    for (const auto& stream : streams_)
        if (!stream || stream->wantsCamera())
            return true;
    return false;
}

std::string CameraSession::param(const char* name) const
{
    if (!camera3_)
        return "-";
    return readParam(*camera3_, name).value_or("-");
}

void CameraSession::refreshSignal()
{
    const std::string rx = param("rxID");
    if (rx != "-")
        signal_.receiver = rx;
    signal_.channel = param("channel");
    signal_.present = param("present");
    signal_.strength = param("strength");
    signal_.quality = param("quality");
}

} // namespace qvhost
