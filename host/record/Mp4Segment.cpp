#include "host/record/Mp4Segment.h"

#include "host/base/FileMode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/defs.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace qvhost {

namespace {

constexpr AVRational kTrackTime { 1, Mp4Segment::kTimescale };

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

Mp4Segment::~Mp4Segment()
{
    abandon();
}

Mp4Segment::Track Mp4Segment::trackOf(const uint8_t* data, std::size_t size)
{
    Track track;
    // Each unit from its start code to the next one.
    std::size_t unit = std::string::npos;
    auto keep = [&](std::size_t end) {
        if (unit == std::string::npos)
            return;
        const int type = data[unit + 3] & 0x1F;
        if (type == 7 || type == 8) {
            static constexpr uint8_t kStart[] = { 0, 0, 0, 1 };
            track.parameterSets.insert(track.parameterSets.end(), kStart, kStart + 4);
            track.parameterSets.insert(track.parameterSets.end(), data + unit + 3, data + end);
        }
    };
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        std::size_t end = i;
        while (end > 0 && data[end - 1] == 0 && (unit == std::string::npos || end - 1 > unit + 3))
            --end;
        keep(end);
        unit = i;
        i += 2;
    }
    keep(size);
    if (track.parameterSets.empty())
        return track;

    // The parser reads the picture size from the parameter sets and slice.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (parser && context) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(
            parser, context, &out, &outSize, data, static_cast<int>(size), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        track.width = parser->width > 0 ? parser->width : context->width;
        track.height = parser->height > 0 ? parser->height : context->height;
    }
    avcodec_free_context(&context);
    if (parser)
        av_parser_close(parser);
    return track;
}

bool Mp4Segment::fail(int code)
{
    error_ = errorText(code);
    abandon();
    return false;
}

bool Mp4Segment::checkIo()
{
    if (context_ && context_->pb && context_->pb->error < 0)
        return fail(context_->pb->error);
    return true;
}

struct Mp4SegmentOutput {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int write(void* opaque, const uint8_t* data, int size)
#else
    static int write(void* opaque, uint8_t* data, int size)
#endif
    {
        return static_cast<Mp4Segment*>(opaque)->take(data, size);
    }
};

namespace {

constexpr int kIoBufferSize = 64 * 1024;

} // namespace

int Mp4Segment::take(const uint8_t* data, int size)
{
    if (!holding_)
        return writeAll(data, static_cast<std::size_t>(size)) ? size : AVERROR(errno);
    // The muxer writes the movie box with its header, or for some streams
    // with the first frame: held until whole, to be given its edit list.
    held_.insert(held_.end(), data, data + size);
    if (EditList::holdsMovie(held_))
        return release() ? size : AVERROR(errno);
    return size;
}

bool Mp4Segment::release()
{
    holding_ = false;
    edit_ = EditList::insert(held_);
    const bool written = writeAll(held_.data(), held_.size());
    held_.clear();
    return written;
}

bool Mp4Segment::settle()
{
    if (!edit_ || !firstPresentation_ || startWritten_)
        return true;
    startWritten_ = true;
    return patch(EditList::start(*edit_, *firstPresentation_));
}

bool Mp4Segment::writeAll(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Mp4Segment::open(const std::string& path, const Track& track)
{
    abandon();
    path_ = path;
    bytes_ = 0;
    held_.clear();
    holding_ = false;
    startWritten_ = false;
    edit_.reset();
    firstPresentation_.reset();
    endPresentation_ = 0;
    // Made here so that no earlier file is ever truncated.
    fd_ = FileMode::create(path, true);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }

    int code = avformat_alloc_output_context2(&context_, nullptr, "mp4", nullptr);
    if (code < 0 || !context_) {
        context_ = nullptr;
        closeFile();
        ::unlink(path.c_str());
        error_ = errorText(code);
        return false;
    }
    stream_ = avformat_new_stream(context_, nullptr);
    if (!stream_)
        return fail(AVERROR(ENOMEM));
    AVCodecParameters* par = stream_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = track.width;
    par->height = track.height;
    par->extradata = static_cast<uint8_t*>(av_mallocz(track.parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return fail(AVERROR(ENOMEM));
    std::memcpy(par->extradata, track.parameterSets.data(), track.parameterSets.size());
    par->extradata_size = static_cast<int>(track.parameterSets.size());
    stream_->time_base = kTrackTime;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, Mp4SegmentOutput::write, nullptr)
                 : nullptr;
    if (!io_) {
        av_free(buffer);
        return fail(AVERROR(ENOMEM));
    }
    context_->pb = io_;
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return writeHeader();
}

bool Mp4Segment::writeHeader()
{
    AVDictionary* options = nullptr;
    // A fragment on each flush; the movie box goes first and holds no
    // samples, so the file is playable from the first fragment on. No index
    // at the end: its offsets would not count the edit list.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof+skip_trailer", 0);
    // A prft box before each fragment with its first picture's camera time.
    av_dict_set(&options, "write_prft", "wallclock", 0);
    holding_ = true;
    const int code = avformat_write_header(context_, &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(code);
    avio_flush(context_->pb);
    return checkIo();
}

bool Mp4Segment::patch(const std::vector<EditList::Patch>& patches)
{
    for (const EditList::Patch& p : patches)
        if (::pwrite(fd_, p.bytes, sizeof p.bytes, static_cast<off_t>(p.at)) != static_cast<ssize_t>(sizeof p.bytes)) {
            error_ = std::strerror(errno);
            abandon();
            return false;
        }
    return true;
}

bool Mp4Segment::write(const uint8_t* data, std::size_t size, int64_t presentation, int64_t decode, int64_t duration,
    bool keyframe, int64_t wallclockUs)
{
    if (!context_)
        return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return fail(AVERROR(ENOMEM));
    int code = av_new_packet(packet, static_cast<int>(size));
    if (code == 0) {
        std::memcpy(packet->data, data, size);
        packet->pts = presentation;
        packet->dts = decode;
        packet->duration = duration;
        packet->flags = keyframe ? AV_PKT_FLAG_KEY : 0;
        packet->stream_index = 0;
        if (wallclockUs > 0) {
            auto* reference = reinterpret_cast<AVProducerReferenceTime*>(
                av_packet_new_side_data(packet, AV_PKT_DATA_PRFT, sizeof(AVProducerReferenceTime)));
            if (reference) {
                reference->wallclock = wallclockUs;
                reference->flags = 0;
            }
        }
        av_packet_rescale_ts(packet, kTrackTime, stream_->time_base);
        code = av_write_frame(context_, packet);
    }
    av_packet_free(&packet);
    if (code < 0)
        return fail(code);
    bytes_ += size;
    // The first picture starts the presentation: it comes after its decode
    // time by the stream's reorder delay.
    firstPresentation_ = std::min(firstPresentation_.value_or(presentation), presentation);
    endPresentation_ = std::max(endPresentation_, presentation + duration);
    return checkIo();
}

bool Mp4Segment::flushFragment()
{
    if (!context_)
        return false;
    const int code = av_write_frame(context_, nullptr);
    if (code < 0)
        return fail(code);
    avio_flush(context_->pb);
    return checkIo() && settle();
}

bool Mp4Segment::close()
{
    if (!context_)
        return false;
    int code = av_write_trailer(context_);
    if (code < 0)
        return fail(code);
    avio_flush(context_->pb);
    if (!checkIo())
        return false;
    if (holding_ && !release()) {
        error_ = std::strerror(errno);
        abandon();
        return false;
    }
    if (!settle())
        return false;
    if (edit_ && firstPresentation_
        && !patch(EditList::durations(*edit_, uint64_t(endPresentation_ - *firstPresentation_))))
        return false;
    abandon();
    if (closeError_) {
        error_ = std::strerror(closeError_);
        return false;
    }
    return true;
}

void Mp4Segment::closeFile()
{
    closeError_ = 0;
    if (fd_ >= 0 && ::close(fd_) != 0)
        closeError_ = errno;
    fd_ = -1;
}

void Mp4Segment::abandon()
{
    if (context_) {
        context_->pb = nullptr;
        avformat_free_context(context_);
        context_ = nullptr;
        stream_ = nullptr;
    }
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    closeFile();
}

} // namespace qvhost
