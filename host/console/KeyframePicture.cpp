#include "host/console/KeyframePicture.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace qvhost {

namespace {

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

std::optional<std::vector<uint8_t>> failed(std::string* error, const char* step)
{
    if (error)
        *error = step;
    return std::nullopt;
}

// The one picture of the access unit: sent whole, then the decoder drained.
Frame decode(const uint8_t* data, std::size_t size)
{
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!h264)
        return nullptr;
    Codec decoder(avcodec_alloc_context3(h264));
    if (!decoder)
        return nullptr;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), h264, nullptr) < 0)
        return nullptr;
    Packet packet(av_packet_alloc());
    // The decoder reads a little past the end: the padding it asks for is
    // zeroed by av_new_packet.
    if (!packet || av_new_packet(packet.get(), static_cast<int>(size)) < 0)
        return nullptr;
    std::copy(data, data + size, packet->data);
    packet->flags |= AV_PKT_FLAG_KEY;
    Frame picture(av_frame_alloc());
    if (!picture || avcodec_send_packet(decoder.get(), packet.get()) < 0
        || avcodec_send_packet(decoder.get(), nullptr) < 0 || avcodec_receive_frame(decoder.get(), picture.get()) < 0)
        return nullptr;
    return picture;
}

Frame toJpegPixels(const AVFrame& picture)
{
    Frame out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->format = AV_PIX_FMT_YUVJ420P;
    out->width = picture.width;
    out->height = picture.height;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format), out->width,
            out->height, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return nullptr;
    sws_scale(scale.get(), picture.data, picture.linesize, 0, picture.height, out->data, out->linesize);
    return out;
}

std::optional<std::vector<uint8_t>> encode(const AVFrame& pixels)
{
    const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!mjpeg)
        return std::nullopt;
    Codec encoder(avcodec_alloc_context3(mjpeg));
    if (!encoder)
        return std::nullopt;
    encoder->width = pixels.width;
    encoder->height = pixels.height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = { 1, 25 };
    // A fixed, good quality: qscale 3 on the 2 (best) to 31 scale.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(encoder.get(), mjpeg, nullptr) < 0)
        return std::nullopt;
    Frame frame(av_frame_clone(&pixels));
    if (!frame)
        return std::nullopt;
    frame->quality = encoder->global_quality;
    frame->pts = 0;
    Packet packet(av_packet_alloc());
    if (!packet || avcodec_send_frame(encoder.get(), frame.get()) < 0 || avcodec_send_frame(encoder.get(), nullptr) < 0
        || avcodec_receive_packet(encoder.get(), packet.get()) < 0)
        return std::nullopt;
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

} // namespace

std::optional<std::vector<uint8_t>> KeyframePicture::jpeg(const uint8_t* data, std::size_t size, std::string* error)
{
    // libavcodec would print its complaints about a damaged frame on
    // standard error; the console answers with an error instead.
    av_log_set_level(AV_LOG_QUIET);
    if (!data || size == 0 || size > 64U * 1024 * 1024)
        return failed(error, "no frame");
    const Frame picture = decode(data, size);
    if (!picture)
        return failed(error, "the keyframe does not decode");
    const Frame pixels = toJpegPixels(*picture);
    if (!pixels)
        return failed(error, "the picture cannot be converted");
    auto bytes = encode(*pixels);
    if (!bytes)
        return failed(error, "the picture cannot be encoded");
    return bytes;
}

} // namespace qvhost
