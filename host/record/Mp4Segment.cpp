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

bool Mp4Segment::open(const std::string& path, const Track& track)
{
    abandon();
    path_ = path;
    bytes_ = 0;
    // Made here so that no earlier file is ever truncated by libavformat.
    const int fd = FileMode::create(path, true);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    ::close(fd);

    int code = avformat_alloc_output_context2(&context_, nullptr, "mp4", path.c_str());
    if (code < 0 || !context_) {
        context_ = nullptr;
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

    if ((code = avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(code);
    AVDictionary* options = nullptr;
    // A fragment on each flush; the movie box goes first and holds no
    // samples, so the file is playable from the first fragment on.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    // A prft box before each fragment with its first picture's camera time.
    av_dict_set(&options, "write_prft", "wallclock", 0);
    code = avformat_write_header(context_, &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(code);
    avio_flush(context_->pb);
    return checkIo();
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
    return checkIo();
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
    code = avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
    if (code < 0) {
        error_ = errorText(code);
        return false;
    }
    return true;
}

void Mp4Segment::abandon()
{
    if (!context_)
        return;
    if (context_->pb)
        avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
}

} // namespace qvhost
