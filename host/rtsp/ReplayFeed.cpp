#include "host/rtsp/ReplayFeed.h"

#include <algorithm>

#include <gst/rtp/gstrtpbuffer.h>

#include "host/record/RecordingIndex.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// Seconds from 1900 (NTP's epoch) to 1970.
constexpr uint64_t kNtpToUnix = 2208988800ull;

// The avcC record inside a sample description, or empty.
std::string avcConfiguration(const std::string& stsd)
{
    const std::size_t at = stsd.find("avcC");
    if (at == std::string::npos || at < 4)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(stsd.data() + at - 4);
    const std::size_t size = std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3];
    if (size < 8 || at - 4 + size > stsd.size())
        return {};
    return stsd.substr(at + 4, size - 8);
}

int64_t wallOf(int64_t originUs, uint64_t ticks, int32_t offset, uint32_t timescale)
{
    return originUs + (int64_t(ticks) + offset) * 1000000 / int64_t(timescale);
}

// lastFlags: the bits only a picture's last packet carries.
void writeExtension(GstBuffer* packet, int64_t wallUs, uint8_t flags, uint8_t lastFlags, uint8_t cseq)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(packet, GST_MAP_READWRITE, &rtp))
        return;
    if (gst_rtp_buffer_get_marker(&rtp))
        flags |= lastFlags;
    if (gst_rtp_buffer_set_extension_data(&rtp, ReplayFeed::kExtensionId, ReplayFeed::kExtensionWords)) {
        guint16 bits = 0;
        gpointer data = nullptr;
        guint words = 0;
        if (gst_rtp_buffer_get_extension_data(&rtp, &bits, &data, &words) && words >= ReplayFeed::kExtensionWords) {
            auto* d = static_cast<uint8_t*>(data);
            const uint64_t seconds = uint64_t(wallUs / 1000000) + kNtpToUnix;
            const uint64_t fraction = (uint64_t(wallUs % 1000000) << 32) / 1000000;
            const uint64_t ntp = seconds << 32 | fraction;
            for (int i = 0; i < 8; ++i)
                d[i] = uint8_t(ntp >> (56 - 8 * i));
            d[8] = flags;
            d[9] = cseq;
            d[10] = d[11] = 0;
        }
    }
    gst_rtp_buffer_unmap(&rtp);
}

} // namespace

ReplayFeed::ReplayFeed(RecordingIndex& index, std::string camera, int encoder)
    : index_(index)
    , camera_(std::move(camera))
    , encoder_(std::to_string(encoder))
{
}

ReplayFeed::~ReplayFeed()
{
    ite::MutexLocker lock(mutex_);
    if (ahead_)
        gst_buffer_unref(ahead_);
}

std::optional<std::pair<int64_t, int64_t>> ReplayFeed::extent()
{
    const auto spans = index_.spans(camera_, encoder_, 0, INT64_MAX);
    if (!spans || spans->empty())
        return std::nullopt;
    return std::pair { spans->front().startUs, spans->back().endUs };
}

GstCaps* ReplayFeed::caps()
{
    const auto segments = index_.segments(camera_, encoder_, 0, INT64_MAX);
    if (!segments)
        return nullptr;
    for (auto s = segments->rbegin(); s != segments->rend(); ++s) {
        FragmentReader reader(s->path);
        if (!reader.isOpen() || !reader.readHeader())
            continue;
        const std::string avcc = avcConfiguration(reader.description());
        if (avcc.empty())
            continue;
        GstBuffer* codecData = gst_buffer_new_memdup(avcc.data(), avcc.size());
        GstCaps* caps = gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "avc", "alignment",
            G_TYPE_STRING, "au", "codec_data", GST_TYPE_BUFFER, codecData, nullptr);
        gst_buffer_unref(codecData);
        return caps;
    }
    return nullptr;
}

bool ReplayFeed::seek(int64_t startUs, int64_t endUs)
{
    const auto found = index_.segments(camera_, encoder_, startUs, endUs);
    if (!found || found->empty())
        return false;
    std::vector<RangeStream::Segment> segments;
    for (const RecordingIndex::Segment& s : *found)
        segments.push_back({ s.path, s.entry.originUs });
    auto range = std::make_unique<RangeStream>(std::move(segments), startUs, endUs);
    if (!range->begin())
        return false;
    ite::MutexLocker lock(mutex_);
    firstUs_ = range->firstUs();
    endUs_ = endUs;
    range_ = std::move(range);
    reader_.reset();
    readerSegment_ = SIZE_MAX;
    piece_.reset();
    sample_ = 0;
    clock_ = 0;
    lastWallUs_ = INT64_MIN;
    // A new play is a discontinuity for the client, whatever came before.
    discontinuity_ = true;
    units_.clear();
    if (ahead_)
        gst_buffer_unref(ahead_);
    ahead_ = nullptr;
    stampedPts_ = GST_CLOCK_TIME_NONE;
    return true;
}

std::optional<int64_t> ReplayFeed::lastStampedUs() const
{
    ite::MutexLocker lock(mutex_);
    return stampedUs_;
}

int64_t ReplayFeed::firstUs() const
{
    ite::MutexLocker lock(mutex_);
    return firstUs_;
}

int64_t ReplayFeed::endUs() const
{
    ite::MutexLocker lock(mutex_);
    return endUs_;
}

void ReplayFeed::setSequence(uint8_t cseq)
{
    ite::MutexLocker lock(mutex_);
    cseq_ = cseq;
}

void ReplayFeed::setClientPaced(bool paced)
{
    ite::MutexLocker lock(mutex_);
    clientPaced_ = paced;
}

bool ReplayFeed::clientPaced() const
{
    ite::MutexLocker lock(mutex_);
    return clientPaced_;
}

GstBuffer* ReplayFeed::nextPicture()
{
    if (!range_)
        return nullptr;
    while (!piece_ || sample_ >= piece_->fragment.samples.size()) {
        piece_ = range_->nextPiece();
        sample_ = 0;
        if (!piece_)
            return nullptr;
        decode_ = piece_->fragment.decode;
        if (piece_->segment != readerSegment_) {
            reader_ = std::make_unique<FragmentReader>(range_->segments()[piece_->segment].path);
            readerSegment_ = piece_->segment;
            if (!reader_->isOpen() || !reader_->readHeader() || reader_->timescale() == 0)
                return nullptr;
            shift_ = piece_->fragment.samples.empty() ? 0 : piece_->fragment.samples.front().offset;
        }
    }
    const FragmentReader::Fragment& f = piece_->fragment;
    const FragmentReader::Sample& s = f.samples[sample_];
    uint64_t at = f.dataAt;
    for (std::size_t i = 0; i < sample_; ++i)
        at += f.samples[i].size;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, s.size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Cut short or removed under us: the stream ends here.
    const bool read = reader_->read(at, map.data, s.size);
    gst_buffer_unmap(buffer, &map);
    if (!read) {
        gst_buffer_unref(buffer);
        range_.reset();
        return nullptr;
    }
    const uint32_t timescale = reader_->timescale();
    const int64_t wall = wallOf(range_->segments()[piece_->segment].originUs, decode_, s.offset, timescale);
    const GstClockTime duration = gst_util_uint64_scale(s.duration, GST_SECOND, timescale);
    const GstClockTime pts
        = clock_ + gst_util_uint64_scale(uint64_t(std::max(0, s.offset - shift_)), GST_SECOND, timescale);
    // A hole in the recording: the client hears of it, the timeline does not.
    if (lastWallUs_ != INT64_MIN && wall - lastWallUs_ > int64_t(duration / 1000) + SegmentIndex::kJoinUs)
        discontinuity_ = true;
    GST_BUFFER_DTS(buffer) = clock_;
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    if (!s.keyframe())
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    if (discontinuity_)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    units_.push_back({ pts, wall, s.keyframe(), discontinuity_ });
    while (units_.size() > kMaxUnits)
        units_.pop_front();
    discontinuity_ = false;
    lastWallUs_ = wall;
    clock_ += duration;
    decode_ += s.duration;
    ++sample_;
    return buffer;
}

void ReplayFeed::feed(GstAppSrc* source)
{
    GstBuffer* picture = nullptr;
    {
        ite::MutexLocker lock(mutex_);
        picture = ahead_ ? ahead_ : nextPicture();
        ahead_ = picture ? nextPicture() : nullptr;
        if (picture) {
            // The client hears where the recording stops: before a hole,
            // and at the stream's end.
            const GstClockTime pts = GST_BUFFER_PTS(picture);
            for (Unit& unit : units_)
                if (unit.pts == pts) {
                    unit.terminal = !ahead_;
                    unit.sectionEnd = !ahead_ || GST_BUFFER_FLAG_IS_SET(ahead_, GST_BUFFER_FLAG_DISCONT);
                }
        }
    }
    if (picture)
        gst_app_src_push_buffer(source, picture);
    else
        gst_app_src_end_of_stream(source);
}

bool ReplayFeed::stamp(GstBuffer* packet)
{
    uint8_t flags = 0;
    uint8_t lastFlags = 0;
    int64_t wall = 0;
    uint8_t cseq = 0;
    {
        ite::MutexLocker lock(mutex_);
        const GstClockTime pts = GST_BUFFER_PTS(packet);
        auto unit = units_.begin();
        while (unit != units_.end() && unit->pts != pts)
            ++unit;
        if (unit == units_.end())
            return false;
        wall = unit->wallUs;
        cseq = cseq_;
        // C: a packet of a keyframe; D: the first packet after a hole.
        flags = uint8_t((unit->keyframe ? 0x80 : 0) | (unit->discontinuity && pts != stampedPts_ ? 0x20 : 0));
        // E and T on the picture's last packet.
        lastFlags = uint8_t((unit->sectionEnd ? 0x40 : 0) | (unit->terminal ? 0x10 : 0));
        stampedPts_ = pts;
        stampedUs_ = wall;
    }
    writeExtension(packet, wall, flags, lastFlags, cseq);
    return true;
}

} // namespace qvhost
